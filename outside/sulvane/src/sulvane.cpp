// The VDF data library: the configuration list read here, the variables through the VDF reader.
#include "sulvane/sulvane.h"

#include "vdfdata.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Gives a function its plain C name and keeps it visible in the library even when other symbols
// are hidden by default.
#define SULVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One word with the line it starts on, which error messages quote. The quoted flag keeps a name
// such as "CONFIG" in quotes from being taken for the keyword.
struct Token
{
    std::string text;
    bool quoted = false;
    int line = 0;
};

// The VDF file's words: blanks and line ends separate, "!" starts a comment unless inside a word,
// ";" stands alone, a double quote starts a quoted word.
std::vector<Token> tokenize(const std::string &s)
{
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '!') {
            // Stops in front of the line end rather than behind it, so that the '\n' branch still
            // counts the line.
            while (i < s.size() && s[i] != '\n' && s[i] != '\r')
                ++i;
        } else if (c == ';') {
            out.push_back({";", false, line});
            ++i;
        } else if (c == '"') {
            size_t j = i + 1;
            // A quoted word ends at the closing quote or, failing that, at the line end. The quote
            // is stepped over, but a line end is left for the main loop to count.
            while (j < s.size() && s[j] != '"' && s[j] != '\n' && s[j] != '\r')
                ++j;
            out.push_back({s.substr(i + 1, j - i - 1), true, line});
            i = j < s.size() && s[j] == '"' ? j + 1 : j;
        } else {
            size_t j = i;
            while (j < s.size() && !std::strchr(" \t\r\n\";", s[j]))
                ++j;
            out.push_back({s.substr(i, j - i), false, line});
            i = j;
        }
    }
    return out;
}

// The exception that carries a result code and its message from any depth of the parsing up to
// ParseVDF, which turns it into the context's result.
struct Failure
{
    int code;
    std::string text;
};

[[noreturn]] void fail(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fail(int code, const char *format, ...)
{
    // Longer messages are cut to 599 characters. The text is copied into the exception, so it
    // outlives this buffer.
    char buffer[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    throw Failure{code, buffer};
}

char *copyText(const std::string &s)
{
    // The allocator adds one zeroed character, which ends the text here without a separate write.
    // The copy belongs to the record it is stored in and goes with it.
    char *p = VDFcharMALLOC(s.size());
    if (!p)
        fail(VdfResult_Memory, "Out of memory");
    std::memcpy(p, s.data(), s.size());
    return p;
}

// Turns a failed allocation into a Failure. Callers link the returned record into its list before
// doing anything else that can throw, so that the cleanup in ParseVDF reaches it.
template <typename T> T *record(T *p)
{
    if (!p)
        fail(VdfResult_Memory, "Out of memory");
    return p;
}

// The drive letters of a device's background in shift order (the file writes the highest bit first).
std::string backgroundBits(const std::string &letters, int line)
{
    // Must come before the letter loop, which would refuse the 'A'.
    if (letters == "ALL_N")
        return letters;
    std::string bits;
    // Walks from the last letter to the first: "HLX1" becomes "1001". The index is unsigned, so it
    // is tested before it is decremented, and an empty text gives an empty result.
    for (size_t i = letters.size(); i-- > 0;) {
        switch (letters[i]) {
        case 'H': case 'h': case '1': bits += '1'; break;
        case 'L': case 'l': case 'N': case 'n': case '0': case 'X': case 'x': bits += '0'; break;
        default: fail(VdfResult_BadBackground, "illegal background letter '%c' in line %d", letters[i], line);
        }
    }
    return bits;
}

// Walks the words once with a single cursor: configurationList() first, then variableList() from
// where that stopped. Configurations are attached to the caller's root as they are built, so after
// a failure the partial tree is still freed from there. Variables are only collected here;
// variables() builds their records.
class Reader
{
public:
    Reader(std::vector<Token> tokens, VDFdata *data) : t(std::move(tokens)), d(data) {}

    void configurationList()
    {
        if (!at("CONFIGURATION_LIST"))
            fail(VdfResult_NoConfigurationList, "CONFIGURATION_LIST expected in line %d", line());
        ++p;
        VDFconfig **tail = &d->configs;
        // at() is false past the last word, so the loop needs its own end check. That check also
        // makes the access to t[p] in the next message valid.
        while (!at("END_CONFIGURATION_LIST")) {
            if (p >= t.size())
                fail(VdfResult_ConfigurationSyntax, "END_CONFIGURATION_LIST missing");
            if (!at("CONFIG"))
                fail(VdfResult_ConfigurationSyntax, "CONFIG expected in line %d, found '%s'", line(), t[p].text.c_str());
            ++p;
            VDFconfig *c = record(VDFconfigMALLOC());
            *tail = c;
            // The tail always points at the link to fill next: first the list head, then the last
            // record's next. This keeps file order without searching for the end.
            tail = &c->next;
            c->name = copyText(word("configuration name"));
            VDFtap **tapTail = &c->taps;
            // No end check is needed here: past the last word none of the keywords match, and the
            // final branch fails.
            while (!at("END_CONFIG")) {
                if (at("SERIAL_CHANNEL")) {
                    ++p;
                    VDFtap *tap = record(VDFtapMALLOC());
                    *tapTail = tap;
                    tapTail = &tap->next;
                    // Only serial channels are counted, since parallel ones leave no record.
                    ++c->count;
                    tap->tap = channelNumber("TAP");
                    devices(&tap->devices, &tap->deviceCount);
                } else if (at("PARALLEL_CHANNEL")) {
                    // A parallel channel is read by the same rules as a serial one, so its syntax
                    // errors are reported, but its devices are dropped.
                    ++p;
                    channelNumber("PAR");
                    struct Skipped
                    {
                        VDFdevice *devices = nullptr;
                        // Runs at the end of the block and also when devices() throws halfway,
                        // because this list hangs on no root that RemoveVDF could follow.
                        ~Skipped() { freeDevices(devices); }
                    } skipped;
                    int32_t count = 0;
                    devices(&skipped.devices, &count);
                } else {
                    fail(VdfResult_ConfigurationSyntax, "SERIAL_CHANNEL, PARALLEL_CHANNEL or END_CONFIG expected in line %d",
                         line());
                }
            }
            ++p;
        }
        ++p;
        if (!d->configs)
            fail(VdfResult_NoConfiguration, "the configuration list holds no configuration");
    }

    // The cell entries of every variable of the variable list, in file order, and its kind.
    struct ScannedVariable
    {
        int kind;
        std::vector<std::pair<std::string, std::string>> entries;
        int line;
    };
    std::vector<ScannedVariable> variableList()
    {
        std::vector<ScannedVariable> out;
        // The variable list has to follow END_CONFIGURATION_LIST directly, as the cursor still
        // stands there.
        if (!at("VARIABLE_LIST"))
            fail(VdfResult_NoVariableList, "VARIABLE_LIST expected in line %d", line());
        ++p;
        while (!at("END_VARIABLE_LIST")) {
            if (p >= t.size())
                fail(VdfResult_NoVariableList, "END_VARIABLE_LIST missing");
            ScannedVariable v;
            v.line = line();
            // Variables of all three kinds are collected, even those that get no record later,
            // because variables() pairs this list with the reader's by position. 0 means none of
            // the keywords matched.
            v.kind = at("VARIABLE") ? 1 : at("PARVARIABLE") ? 2 : at("PIOVARIABLE") ? 3 : 0;
            if (!v.kind)
                fail(VdfResult_VariableSyntax, "VARIABLE expected in line %d", line());
            // This may step past the last word. at() and line() both allow for that, so a file cut
            // off here fails on the missing CONFIGS.
            p += 2; // keyword and name
            if (!at("CONFIGS"))
                fail(VdfResult_VariableSyntax, "CONFIGS expected in line %d", line());
            // The configuration names are skipped; variables() takes them from the VDF reader's
            // model instead.
            while (p < t.size() && t[p].text != ";")
                ++p;
            ++p;
            while (!at("END_VARIABLE")) {
                // An entry is exactly three words: device, cell word and ";". Requiring the third
                // to exist also covers a cursor that is already past the end.
                if (p + 2 >= t.size() || t[p + 2].text != ";")
                    fail(VdfResult_VariableSyntax, "cell entry expected in line %d", line());
                v.entries.emplace_back(t[p].text, t[p + 1].text);
                p += 3;
            }
            ++p;
            out.push_back(std::move(v));
        }
        return out;
    }

private:
    // Keywords match whole and case-sensitively, never when quoted. Past the end the answer is
    // false, so callers can ask without a bounds check.
    bool at(const char *keyword) const { return p < t.size() && !t[p].quoted && t[p].text == keyword; }
    // Past the end this gives the line of the last word, or 1 when there are no words, so that
    // messages still point somewhere useful.
    int line() const { return p < t.size() ? t[p].line : (t.empty() ? 1 : t.back().line); }

    std::string word(const char *what)
    {
        // An empty quoted word is accepted; only the end of the file or a ";" counts as missing.
        if (p >= t.size() || t[p].text == ";")
            fail(VdfResult_ConfigurationSyntax, "%s expected in line %d", what, line());
        return t[p++].text;
    }

    int32_t channelNumber(const char *prefix)
    {
        // Taken before word() moves the cursor, so that the message names the channel's own line.
        const int l = line();
        const std::string w = word("channel");
        const size_t n = std::strlen(prefix);
        char *end = nullptr;
        // "TAP3" gives 3. A wrong prefix or a bare "TAP" gives -1, and "TAP3x" leaves end at the
        // 'x'; all of these are refused below, as is "TAP0".
        const long v = w.compare(0, n, prefix) == 0 && w.size() > n ? std::strtol(w.c_str() + n, &end, 10) : -1;
        if (v < 1 || (end && *end) || v > 0x7FFFFFFF)
            fail(VdfResult_BadTap, "illegal channel '%s' in line %d", w.c_str(), l);
        return static_cast<int32_t>(v);
    }

    // Reads devices up to and including END_CHANNEL, appending them to the list at head. The count
    // must start at 0, because it also numbers the devices.
    void devices(VDFdevice **head, int32_t *count)
    {
        VDFdevice **tail = head;
        while (!at("END_CHANNEL")) {
            // Without the keyword tests a forgotten END_CHANNEL would let the next channel's
            // keyword pass as a device name.
            if (p >= t.size() || at("END_CONFIG") || at("SERIAL_CHANNEL") || at("PARALLEL_CHANNEL"))
                fail(VdfResult_DeviceSyntax, "END_CHANNEL missing in line %d", line());
            VDFdevice *dev = record(VDFdeviceMALLOC());
            *tail = dev;
            tail = &dev->next;
            ++*count;
            dev->chainPosition = dev->sequenceNumber = *count;
            dev->name = copyText(t[p++].text);
            if (p >= t.size() || t[p].text == ";")
                fail(VdfResult_DeviceSyntax, "instruction of device '%s' missing in line %d", dev->name, line());
            dev->instruction = copyText(t[p++].text);
            // The background is optional. Without it the pointer stays null from the zero-filled
            // record, while "()" gives an empty text.
            if (p < t.size() && !t[p].text.empty() && t[p].text[0] == '(') {
                const int l = line();
                std::string letters = t[p++].text.substr(1);
                // Blanks inside the parentheses split the background into several words, which are
                // joined again: "(HH LL)" arrives as "(HH" and "LL)" and becomes "HHLL", stored as
                // "0011".
                while (letters.empty() || letters.back() != ')') {
                    if (p >= t.size() || t[p].text == ";")
                        fail(VdfResult_BadBackground, "')' missing after the background of '%s' in line %d", dev->name, l);
                    letters += t[p++].text;
                }
                letters.pop_back();
                dev->background = copyText(backgroundBits(letters, l));
            }
            if (p >= t.size() || t[p].text != ";")
                fail(VdfResult_DeviceSyntax, "';' expected after device '%s' in line %d", dev->name, line());
            ++p;
        }
        ++p;
    }

    // Serves only the dropped parallel channels; devices that hang on the root are freed by
    // RemoveVDF.
    static void freeDevices(VDFdevice *dev)
    {
        while (dev) {
            VDFdevice *next = dev->next;
            std::free(dev->name);
            std::free(dev->instruction);
            std::free(dev->background);
            std::free(dev);
            dev = next;
        }
    }

    std::vector<Token> t;
    // Index of the next unread word. It can pass the end of t, so check it before using t[p].
    size_t p = 0;
    // Not owned: ParseVDF frees it on failure and hands it to its caller on success.
    VDFdata *d;
};

// A cell word: a number, or a range "first..last" (one cell per bit, in order).
void cellsOf(const std::string &device, const std::string &word, int line, std::vector<std::pair<std::string, int32_t>> &out)
{
    const size_t dots = word.find("..");
    auto number = [&](const std::string &s, long &v) {
        // strtol would read an empty text as 0 and reach its end, so "5.." would otherwise pass as
        // a number.
        if (s.empty())
            return false;
        char *end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure.
        errno = 0;
        v = std::strtol(s.c_str(), &end, 10);
        return !*end && errno == 0 && v >= -1 && v < 0x7FFFFFFF;
    };
    long first = 0, last = 0;
    // "7" adds the single cell 7, while "5..7" adds 5, 6 and 7 in that order.
    if (dots == std::string::npos) {
        if (!number(word, first) || first < 0)
            fail(VdfResult_BadCell, "illegal cell '%s %s' in line %d", device.c_str(), word.c_str(), line);
        out.emplace_back(device, static_cast<int32_t>(first));
        return;
    }
    // The size limit is checked before the loop, so that a huge range is refused without filling
    // memory.
    if (!number(word.substr(0, dots), first) || !number(word.substr(dots + 2), last) || first < 0 ||
        last - first > 1000000)
        fail(VdfResult_BadCellRange, "illegal cell range '%s %s' in line %d", device.c_str(), word.c_str(), line);
    for (long i = first; i <= last; ++i)
        out.emplace_back(device, static_cast<int32_t>(i));
}

// Builds the variable records from two readings of the same file: name, kind and configuration
// names come from the model, the cells from the scanned entries. The configurations must already
// hang on d, as each name is looked up there.
void variables(VDFdata *d, const std::vector<Reader::ScannedVariable> &scanned, VdfData &model, const char *fileName)
{
    const QList<VDFVariable *> &list = *model.getVariableList();
    if (!model.getParseErrors().isEmpty())
        fail(VdfResult_VariableSyntax, "%s", model.getParseErrors().join("; ").toLocal8Bit().constData());
    // The loop below uses one index for both lists, so they must be equally long.
    if (list.size() != static_cast<qsizetype>(scanned.size()))
        fail(VdfResult_VariableSyntax, "syntax error in the variable list of %s", fileName);
    VDFvariable **tail = &d->variables;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const VDFVariable *v = list[i];
        // Skipped variables still advance i, which keeps the two lists in step.
        if (v->portType != VdfPortBscan)
            continue;
        VDFvariable *var = record(VDFvariableMALLOC());
        *tail = var;
        tail = &var->next;
        var->name = copyText(v->name.toLatin1().toStdString());
        VDFconfiglist **names = &var->configs;
        for (const QString &c : v->configs) {
            bool known = false;
            // A variable may only name a configuration of this file. The search stops at the first
            // match, and a miss fails the whole parse.
            for (VDFconfig *k = d->configs; k && !known; k = k->next)
                known = c.toLatin1() == k->name;
            if (!known)
                fail(VdfResult_UnknownConfiguration, "variable '%s' names configuration '%s' that the list lacks", var->name,
                     c.toLatin1().constData());
            VDFconfiglist *n = record(VDFconfiglistMALLOC());
            *names = n;
            names = &n->next;
            n->name = copyText(c.toLatin1().toStdString());
            ++var->configCount;
        }
        // All entries go into one list first, so cell numbers run on across them: "U1 5..6"
        // followed by "U2 0" gives indices 1, 2, 3 with positions 5, 6, 0.
        std::vector<std::pair<std::string, int32_t>> cells;
        for (auto &[device, word] : scanned[i].entries)
            cellsOf(device, word, scanned[i].line, cells);
        VDFcellist **cellTail = &var->cells;
        for (auto &[device, position] : cells) {
            VDFcellist *c = record(VDFcellistMALLOC());
            *cellTail = c;
            cellTail = &c->next;
            // Incrementing first makes the index start at 1 and leaves cellCount equal to the
            // number of linked cells.
            c->index = ++var->cellCount;
            c->device = copyText(device);
            c->position = position;
        }
    }
}

// The result code is stored even when no message goes out for lack of a callback or verbosity.
// Without a context the caller learns of the failure only from the null return.
void report(EngineContext *context, int code, const std::string &text)
{
    if (!context)
        return;
    context->result = code;
    if (context->messageCallback && context->verbosity > 0) {
        // Must stay alive until the callback returns, since the message holds only a pointer to
        // it. A callback that wants the text for longer has to copy it.
        const std::string message = "VDF: " + text;
        EngineMessage m{0, 1, 0, message.c_str(), 0};
        context->messageCallback(context->messageUserData, &m);
    }
}

} // namespace

SULVANE_EXPORT VDFdata *ParseVDF(const char *fileName, EngineContext *context)
{
    // Declared outside the try block so that the handlers can free whatever was built before the
    // failure.
    VDFdata *data = nullptr;
    try {
        if (!fileName || !*fileName)
            fail(VdfResult_NoFileName, "no VDF file name");
        FILE *f = std::fopen(fileName, "rb");
        if (!f)
            fail(VdfResult_NotReadable, "VDF file %s cannot be read", fileName);
        std::string text;
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        // Has to be asked before fclose, after which f is no longer valid. fread returns 0 both at
        // the end of the file and on an error, and only this tells them apart.
        const bool readError = std::ferror(f);
        std::fclose(f);
        if (readError)
            fail(VdfResult_NotReadable, "VDF file %s cannot be read", fileName);
        data = static_cast<VDFdata *>(std::calloc(1, sizeof(VDFdata)));
        if (!data)
            fail(VdfResult_Memory, "Out of memory");
        Reader reader(tokenize(text), data);
        reader.configurationList();
        const auto scanned = reader.variableList();
        // Checked before the reader parses the file, so that an empty variable gets its own code
        // instead of a general syntax error. Other kinds may be without cells.
        for (const Reader::ScannedVariable &v : scanned)
            if (v.kind == VdfPortBscan && v.entries.empty())
                fail(VdfResult_VariableWithoutCells, "a variable in line %d has no cell", v.line);
        VdfData model;
        // The reader opens the file by name again, so the file is read twice and must stay
        // unchanged in between.
        if (model.Parse(fileName) != 0)
            fail(VdfResult_VariableSyntax, "%s", model.getParseErrors().join("; ").toLocal8Bit().constData());
        variables(data, scanned, model, fileName);
        if (context)
            context->result = 0;
        return data;
    } catch (const Failure &f) {
        // Works at every stage: the root may still be null, and records filled only in part have
        // null in their remaining pointers.
        RemoveVDF(data);
        report(context, f.code, f.text);
    } catch (...) {
        RemoveVDF(data);
        report(context, VdfResult_Memory, "Out of memory");
    }
    return nullptr;
}

// Does not touch the list the record stands in, so a caller that removes one variable must first
// link its neighbours around it.
SULVANE_EXPORT void RemoveVDFvariable(VDFvariable *variable)
{
    if (!variable)
        return;
    for (VDFconfiglist *n = variable->configs; n;) {
        VDFconfiglist *next = n->next;
        std::free(n->name);
        std::free(n);
        n = next;
    }
    for (VDFcellist *c = variable->cells; c;) {
        VDFcellist *next = c->next;
        std::free(c->device);
        std::free(c);
        c = next;
    }
    std::free(variable->name);
    std::free(variable);
}

// Frees from the leaves up, reading each next pointer before its record goes. Texts that were
// never set are null, which free() accepts.
SULVANE_EXPORT void RemoveVDF(VDFdata *data)
{
    if (!data)
        return;
    for (VDFconfig *c = data->configs; c;) {
        VDFconfig *next = c->next;
        for (VDFtap *t = c->taps; t;) {
            VDFtap *nextTap = t->next;
            for (VDFdevice *d = t->devices; d;) {
                VDFdevice *nextDevice = d->next;
                std::free(d->name);
                std::free(d->instruction);
                std::free(d->background);
                std::free(d);
                d = nextDevice;
            }
            std::free(t);
            t = nextTap;
        }
        std::free(c->name);
        std::free(c);
        c = next;
    }
    for (VDFvariable *v = data->variables; v;) {
        VDFvariable *next = v->next;
        RemoveVDFvariable(v);
        v = next;
    }
    std::free(data);
}

// The zero fill is relied on throughout: it ends each new list, starts the counts at 0 and marks
// absent texts. calloc also matches the free() in the Remove functions.
SULVANE_EXPORT VDFconfig *VDFconfigMALLOC(void) { return static_cast<VDFconfig *>(std::calloc(1, sizeof(VDFconfig))); }
SULVANE_EXPORT VDFtap *VDFtapMALLOC(void) { return static_cast<VDFtap *>(std::calloc(1, sizeof(VDFtap))); }
SULVANE_EXPORT VDFdevice *VDFdeviceMALLOC(void) { return static_cast<VDFdevice *>(std::calloc(1, sizeof(VDFdevice))); }
SULVANE_EXPORT VDFvariable *VDFvariableMALLOC(void)
{
    return static_cast<VDFvariable *>(std::calloc(1, sizeof(VDFvariable)));
}
SULVANE_EXPORT VDFcellist *VDFcellistMALLOC(void) { return static_cast<VDFcellist *>(std::calloc(1, sizeof(VDFcellist))); }
SULVANE_EXPORT VDFconfiglist *VDFconfiglistMALLOC(void)
{
    return static_cast<VDFconfiglist *>(std::calloc(1, sizeof(VDFconfiglist)));
}
SULVANE_EXPORT char *VDFcharMALLOC(size_t length)
{
    // For SIZE_MAX the sum length + 1 would wrap to 0 and yield a block without room for the
    // terminator.
    return length == SIZE_MAX ? nullptr : static_cast<char *>(std::calloc(length + 1, 1));
}
