// GEN files: data set, block table, reader and writer.
#include "genfile.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Blocks carry their table index in front, in a header that keeps the caller's part aligned.
constexpr size_t kHeader = alignof(std::max_align_t);
// Longest word is 2047 characters. A run of 3000 characters without blanks comes back as two
// words, of 2047 and 953.
constexpr size_t kWordCapacity = 2048; // characters of a word, the NUL included

QString tr(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("GenFile", text, comment);
}

// Folds only A to Z, whatever the locale, so bytes from 0x80 up compare by their exact value.
int lowerAscii(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// The lengths are compared first, so a longer word such as "NETS1" does not match "NETS", and the
// loop can index both texts up to the same end.
bool equalNoCase(const std::string &a, const char *b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (lowerAscii(static_cast<unsigned char>(a[i])) != lowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The size test comes first, so a word shorter than the prefix is refused without a comparison.
// "tap12" starts with "TAP".
bool startsNoCase(const std::string &a, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    return a.size() >= n && equalNoCase(a.substr(0, n), prefix);
}

// Decimal digits only (blanks before them skipped); an empty word gives 0.
bool parseCount(const std::string &word, int32_t &value)
{
    // On failure value is left untouched, which is why callers keep the result in a flag and show
    // the word itself when it is false. A sign is refused like a letter. The empty word passes as
    // 0, so callers that need a length also test for less than 1.
    size_t i = 0;
    while (i < word.size() && (word[i] == ' ' || word[i] == '\t' || word[i] == '\n'))
        ++i;
    long long number = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return false;
        number = number * 10 + (word[i] - '0');
        // Tested after each digit, so number cannot grow far enough to overflow long long.
        // "2147483647" passes, while "2147483648" fails at its last digit.
        if (number > INT32_MAX)
            return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// Symbols allowed in IR_CAPTURE and instruction vectors, in either letter case. The reader stores
// them as written, without folding.
bool vectorSymbol(int c)
{
    switch (lowerAscii(c)) {
    case '0': case '1': case 'x': case 'l': case 'h': case 'n': case 'u': case 'd':
        return true;
    default:
        return false;
    }
}

QString latin1(const std::string &text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Recursive descent reader. The grammar methods share m_word and m_atEnd: each reads on from the
// word the previous one left, and returns false once something has failed, which stops the whole
// read. Nodes are linked into the data set before their parts are read, so a failed read leaves
// what it had built so far. The file, the line count and the put-back character live in the state,
// which GenFile_Read sets up and closes.
class GenReader
{
public:
    GenReader(GenData *data, GenReaderState *state) : m_data(data), m_state(state) {}

    bool run();

private:
    // ---- characters and words ----
    int take()
    {
        // A put-back character is delivered once, then reading goes on from the file.
        // getc_unlocked takes no lock on the stream, so one thread at a time may use the file.
        if (m_state->current != GenReader_NoChar) {
            const int c = m_state->current;
            m_state->current = GenReader_NoChar;
            return c;
        }
        return getc_unlocked(m_state->file);
    }
    // There is one slot only: a second character left before the next take() would replace the
    // first.
    void leave(int c) { m_state->current = c; }
    // The counter starts at 0 and counts line feeds consumed, so messages add 1 to get the usual
    // line number.
    int32_t line() const { return m_state->line + 1; }

    // The next word (empty at the end of the file).
    const std::string &word()
    {
        // Blanks and ';' end a word, and ';' is also a word of its own: "5;" gives "5" and then
        // ";". '=' does not separate, so "TCK1=5" is a single word and only a '=' set apart by
        // blanks is seen alone. The result refers to m_word and changes with the next read.
        m_word.clear();
        m_atEnd = false;
        int c = take();
        if (c == ';') {
            m_word = ";";
            return m_word;
        }
        bool quoted = false;
        bool hadQuote = false;
        for (;;) {
            if (c == EOF) {
                // The end is reported only when nothing was read. A last word that touches the end
                // of the file is returned as usual and the next call reports the end; a quoted
                // empty word counts as a word too.
                m_atEnd = m_word.empty() && !hadQuote;
                return m_word;
            }
            // Quotes are dropped and merely switch the mode, so they may stand inside a word: a"b
            // c"d gives "ab cd". Blanks, ';' and '!' lose their meaning between them. With
            // stripQuotes off, a quote is an ordinary character.
            if (m_state->stripQuotes && c == '"') {
                quoted = !quoted;
                hadQuote = true;
            } else if (quoted) {
                if (c == '\n')
                    ++m_state->line;
                if (!store(c))
                    return m_word;
            } else if (std::isspace(c)) {
                if (!m_word.empty() || hadQuote) {
                    // The blank is put back, not consumed. If it is a line feed, the next call
                    // counts it, so a message about this word still names the line it stands on.
                    leave(c);
                    return m_word;
                }
                if (c == '\n')
                    ++m_state->line;
            } else if (c == ';') {
                if (m_word.empty() && !hadQuote) {
                    m_word = ";";
                    return m_word;
                }
                leave(c);
                return m_word;
            } else if (c == '!' && m_word.empty() && !hadQuote) {
                // Reading straight from the file is correct here because take() has just emptied
                // the put-back slot. A '!' inside a word is kept as text. Lines that start with
                // "!!" are skipped here as well; directiveWord() is the method that looks into
                // them.
                do
                    c = getc_unlocked(m_state->file);
                while (c != EOF && c != '\n');
                continue; // the line feed is handled as a blank
            } else if (!store(c)) {
                return m_word;
            }
            c = take();
        }
    }

    // Keeps a character of a word; a full buffer ends the word and the character starts the next.
    bool store(int c)
    {
        if (m_word.size() >= kWordCapacity - 1) {
            leave(c);
            return false;
        }
        m_word.push_back(static_cast<char>(c));
        return true;
    }

    // A word without quote or comment handling, and the line it starts on.
    const std::string &rawWord(int32_t &wordLine)
    {
        // wordLine is the zero-based counter, without the 1 that line() adds. Quotes stay in the
        // word, and the character that ends it is put back, so a following line feed is not yet
        // counted.
        m_word.clear();
        int c = take();
        while (c != EOF && std::isspace(c)) {
            if (c == '\n')
                ++m_state->line;
            c = take();
        }
        wordLine = m_state->line;
        m_atEnd = c == EOF;
        if (c == ';') {
            m_word = ";";
            return m_word;
        }
        while (c != EOF && !std::isspace(c) && c != ';') {
            if (m_word.size() >= kWordCapacity - 1)
                break;
            m_word.push_back(static_cast<char>(c));
            c = take();
        }
        if (c != EOF)
            leave(c);
        return m_word;
    }

    // The next word of the TAP pin definition; fromDirective tells whether it stands on a "!!" line.
    std::string directiveWord(bool &fromDirective)
    {
        // For "!! TCK 5;" the "!!" marks its line and is dropped, then "TCK", "5" and ";" come
        // back as directive words because they start on that line. "!!TCK" written together gives
        // "TCK" at once. A word on any other line comes back with fromDirective false, so the
        // caller can go on with it as normal input.
        for (;;) {
            int32_t wordLine = 0;
            const std::string w = rawWord(wordLine);
            if (m_atEnd) {
                fromDirective = false;
                return std::string();
            }
            if (w.compare(0, 2, "!!") == 0) {
                m_directiveLine = wordLine;
                if (w.size() > 2) {
                    fromDirective = true;
                    return w.substr(2);
                }
                continue;
            }
            // Not being at the end means rawWord() stored at least one character, so w[0] exists.
            if (w[0] == '!') {
                skipLine();
                continue;
            }
            fromDirective = wordLine == m_directiveLine;
            return w;
        }
    }

    // The line feed is put back for the next read to count. It also makes a lone "!" work:
    // rawWord() has put back the line feed after it, and this stops there and does not run on into
    // the next line.
    void skipLine()
    {
        int c = take();
        while (c != EOF && c != '\n')
            c = take();
        if (c == '\n')
            leave(c);
    }

    // ---- messages ----
    bool error(const QString &text)
    {
        // The text is kept in the state and sent to the host. The result is always false, so that
        // a caller can report and fail in one return statement.
        m_state->message = text;
        ReaderBase_Send(m_data->host, EngineMessage_Error, 1, 0, 0, text);
        return false;
    }
    // Reading goes on after a warning, so the state may hold a warning text even when the read
    // succeeds.
    void warning(const QString &text)
    {
        m_state->message = text;
        ReaderBase_Warning(m_data->host, text);
    }
    static QString shown(const QString &text)
    {
        // Up to 18 characters are shown whole, so "SERIAL or PARALLEL", exactly 18 long, is not
        // cut. "SERIAL_CHANNEL, FAMILY or NETS" becomes "SERIAL_CHANNEL, ...".
        return text.size() > 18 ? text.left(16) + QLatin1String("...") : text;
    }
    bool keywordError(const QString &expected, const std::string &found)
    {
        // All texts go into one arg() call, which replaces the markers in a single pass, so a "%3"
        // inside the word read is shown as it is.
        return error(tr("Keyword '%1' expected, found '%2' (near line %3)", "%1: keyword, %2: word read, %3: line")
                         .arg(shown(expected), found.empty() ? QStringLiteral("end_of_file") : shown(latin1(found)),
                              QString::number(line())));
    }

    // ---- grammar ----
    bool setText(char **field, const std::string &text)
    {
        // An empty word leaves the field null, not an empty string, so later code tests these
        // fields for null.
        return GenText_Set(m_data, field, text.c_str());
    }
    bool expectExact(const char *keyword)
    {
        // Exact letter case is required, unlike the section words in run(), which match in either
        // case. The word read stays in m_word.
        if (word() != keyword)
            return keywordError(QLatin1String(keyword), m_word);
        return true;
    }
    // "TAP<n>" of a channel definition.
    bool channelNumber(const std::string &w, int32_t &number)
    {
        // The size test refuses a bare "TAP", which parseCount() would otherwise read as number 0.
        // "tap12" gives 12 and "TAP1X" is refused.
        return startsNoCase(w, "TAP") && w.size() > 3 && parseCount(w.substr(3), number);
    }
    // The value after "NAME<n>": an optional "=" and the value.
    bool value(char **field)
    {
        word();
        if (m_word == "=")
            word();
        if (m_atEnd)
            return keywordError(QStringLiteral("="), m_word);
        // Only the end of the file is an error here. A quoted empty value is accepted and stored
        // as null.
        return setText(field, m_word);
    }
    bool semicolon()
    {
        if (word() != ";")
            return keywordError(QStringLiteral(";"), m_word);
        return true;
    }

    bool channelDefinition();
    bool serialChannel();
    bool device(GenChannel *channel);
    bool tapPinDefinition(GenDevice *device);
    bool vector(const char *section, int32_t length, bool capture, GenDevice *device, char **field);
    bool skipBlock(const char *end);
    GenChannel *newChannel();

    GenData *m_data;
    GenReaderState *m_state;
    // Holds the word last read by word() or rawWord(). Some methods start with their first word
    // already in it, such as device() with the device name.
    std::string m_word;
    bool m_atEnd = false;
    // Zero-based line of the last "!!" seen; -1 matches no line.
    int32_t m_directiveLine = -1;
};

// Channels are appended at the tail, so the list keeps the order of the file, which is also the
// order of writing. The running number given here is provisional: channelDefinition() replaces it
// with the number from the TAP word.
GenChannel *GenReader::newChannel()
{
    GenChannel *channel = static_cast<GenChannel *>(GenArena_Alloc(m_data, sizeof(GenChannel)));
    if (!channel)
        return nullptr;
    channel->id = ++m_data->channelCount;
    if (m_data->channelsTail)
        m_data->channelsTail->next = channel;
    else
        m_data->channels = channel;
    m_data->channelsTail = channel;
    return channel;
}

bool GenReader::run()
{
    if (!expectExact("SYNTAX_VERSION"))
        return false;
    word();
    if (m_word != "1.0" && m_word != "1.1" && m_word != "1.2" && m_word != "1.3")
        return error(tr("(%1) Incorrect syntax version '%2'", "%1: SYNTAX_VERSION, %2: the version read")
                         .arg(QStringLiteral("SYNTAX_VERSION"), latin1(m_word)));
    if (!setText(&m_data->syntaxVersion, m_word) || !expectExact("DESIGN"))
        return false;
    word();
    if (!setText(&m_data->design, m_word) || !expectExact("REVISION"))
        return false;
    word();
    if (!setText(&m_data->revision, m_word))
        return false;

    // Sections in this order: channel definitions, serial channels, FAMILY blocks, NETS blocks.
    int stage = 0;
    static const char *const expected[] = {"CHANNEL_DEF, SERIAL_CHANNEL, FAMILY or NETS",
                                           "SERIAL_CHANNEL, FAMILY or NETS", "FAMILY or NETS", "NETS"};
    for (;;) {
        word();
        if (m_atEnd)
            return true;
        int section = -1;
        if (equalNoCase(m_word, "CHANNEL_DEF"))
            section = 0;
        else if (equalNoCase(m_word, "SERIAL_CHANNEL"))
            section = 1;
        else if (equalNoCase(m_word, "FAMILY"))
            section = 2;
        else if (equalNoCase(m_word, "NETS"))
            section = 3;
        // An unknown word leaves section at -1, which is below every stage, so this one test
        // refuses both unknown words and sections out of order. After a FAMILY block (stage 2),
        // CHANNEL_DEF (0) fails with "FAMILY or NETS" expected.
        if (section < stage)
            return keywordError(QLatin1String(expected[stage]), m_word);
        stage = section;
        bool ok = false;
        switch (section) {
        case 0: ok = channelDefinition(); break;
        case 1: ok = serialChannel(); break;
        case 2: ok = skipBlock("END_FAMILY"); break;
        default: ok = skipBlock("END_NETS"); break;
        }
        if (!ok)
            return false;
        // True here when skipBlock() ran to the end of the file.
        if (m_atEnd)
            return true;
    }
}

// The content is read word by word and not kept. Because word() skips comments, an end word inside
// a comment does not close the block. A block without its end word reaches the end of the file and
// still counts as read.
bool GenReader::skipBlock(const char *end)
{
    do
        word();
    while (!m_atEnd && !equalNoCase(m_word, end));
    return true;
}

bool GenReader::channelDefinition()
{
    word();
    const bool serial = equalNoCase(m_word, "SERIAL");
    if (!serial && !equalNoCase(m_word, "PARALLEL"))
        return keywordError(QStringLiteral("SERIAL or PARALLEL"), m_word);
    word();
    int32_t number = 0;
    if (!channelNumber(m_word, number))
        return keywordError(QStringLiteral("TAP"), m_word);
    GenChannel *channel = newChannel();
    if (!channel)
        return false;
    // The number in the file identifies the channel from here on; serialChannel() looks it up by
    // this id.
    channel->id = number;
    channel->serial = serial ? 1 : 0;
    if (!serial) {
        word();
        if (m_word == "=")
            word();
        int32_t length = 0;
        // At the end of the file the word is empty and counts as 0, so a missing length is
        // reported as invalid length 0.
        const bool valid = parseCount(m_word, length);
        if (!valid || length < 1)
            return error(tr("(%1) Channel 'TAP%2' invalid length '%3' (near line %4)",
                            "%1: PARALLEL, %2: channel number, %3: the length read, %4: line")
                             .arg(QStringLiteral("PARALLEL"), QString::number(number),
                                  valid ? QString::number(length) : latin1(m_word), QString::number(line())));
        channel->parallelLength = length;
        return expectExact("END_DEF");
    }

    // Signal names are built from the parsed number, not from the text read: after "TAP02" the
    // file must go on with TCK2, TMS2, TDO2 and TDI2, in this order. The TAP and FREQ values have
    // no ';' after them, the others need one.
    const std::string n = std::to_string(number);
    if (!value(&channel->tap))
        return false;
    char **required[] = {&channel->tck, &channel->tms, &channel->tdo, &channel->tdi};
    const char *names[] = {"TCK", "TMS", "TDO", "TDI"};
    for (int i = 0; i < 4; ++i) {
        const std::string name = names[i] + n;
        word();
        if (!equalNoCase(m_word, name.c_str()))
            return keywordError(latin1(name), m_word);
        if (!value(required[i]) || !semicolon())
            return false;
    }
    word();
    // TRST is optional. A word that begins with it must be the name for this channel, so TRST2 in
    // channel 1 is an error; any other word goes on to the FREQ test.
    if (m_word.compare(0, 4, "TRST") == 0) {
        const std::string name = "TRST" + n;
        if (!equalNoCase(m_word, name.c_str()))
            return keywordError(latin1(name), m_word);
        if (!value(&channel->trst) || !semicolon())
            return false;
        // Reads the FREQ word, so that m_word holds it whether or not there was a TRST line.
        word();
    }
    const std::string freq = "FREQ" + n;
    if (!equalNoCase(m_word, freq.c_str()))
        return keywordError(latin1(freq), m_word);
    if (!value(&channel->freq))
        return false;
    return expectExact("END_DEF");
}

bool GenReader::serialChannel()
{
    word();
    if (!startsNoCase(m_word, "TAP"))
        return keywordError(QStringLiteral("TAP"), m_word);
    int32_t number = 0;
    GenChannel *channel = nullptr;
    if (m_word.size() > 3 && parseCount(m_word.substr(3), number)) {
        // Number and serial flag must both match, so a parallel channel with the same number is
        // passed over. The first match in file order is taken. Definitions are complete by now,
        // since run() refuses a CHANNEL_DEF after the first SERIAL_CHANNEL.
        for (GenChannel *c = m_data->channels; c && !channel; c = c->next) {
            if (c->id == number && c->serial)
                channel = c;
        }
    }
    if (!channel)
        return error(tr("Invalid channel %1 (near line %2)", "%1: the channel word, %2: line")
                         .arg(latin1(m_word).toUpper(), QString::number(line())));
    for (;;) {
        word();
        if (equalNoCase(m_word, "END_CHANNEL")) {
            // Found in any letter case but accepted only in capitals. A lower-case end word thus
            // gives an error and is not taken as a device name.
            if (m_word != "END_CHANNEL")
                return keywordError(QStringLiteral("END_CHANNEL"), m_word);
            return true;
        }
        if (m_atEnd)
            return keywordError(QStringLiteral("END_CHANNEL"), m_word);
        if (!device(channel))
            return false;
    }
}

// Starts with the device name in m_word and ends after the ';' that closes the device. The order
// is name, TRST or NOTRST, optional "!!" lines, IR_LENGTH, IR_CAPTURE, then any number of
// instructions.
bool GenReader::device(GenChannel *channel)
{
    GenDevice *device = static_cast<GenDevice *>(GenArena_Alloc(m_data, sizeof(GenDevice)));
    if (!device || !setText(&device->name, m_word))
        return false;
    device->channel = channel;
    if (channel->devicesTail)
        channel->devicesTail->next = device;
    else
        channel->devices = device;
    channel->devicesTail = device;
    ++channel->deviceCount;

    word();
    if (equalNoCase(m_word, "TRST"))
        device->trst = 1;
    else if (!equalNoCase(m_word, "NOTRST"))
        return keywordError(QStringLiteral("TRST or NOTRST"), m_word);

    bool fromDirective = false;
    // Read with directiveWord() because word() would skip a "!!" line as a comment. There are
    // three outcomes: a TAP_PIN_DEF block is parsed, another directive is skipped to the end of
    // its line, and a plain word is already the next keyword and is handed on through m_word.
    std::string first = directiveWord(fromDirective);
    if (fromDirective && equalNoCase(first, "TAP_PIN_DEF")) {
        if (!tapPinDefinition(device))
            return false;
        word();
    } else if (fromDirective) {
        skipLine();
        word();
    } else {
        m_word = first;
    }
    if (m_word != "IR_LENGTH")
        return keywordError(QStringLiteral("IR_LENGTH"), m_word);
    word();
    if (m_word == "=")
        word();
    int32_t irLength = 0;
    bool valid = parseCount(m_word, irLength);
    if (!valid || irLength < 1)
        return error(tr("(%1) Invalid register length '%2' (near line %3)", "%1: SERIAL_CHANNEL, %2: the length read, %3: line")
                         .arg(QStringLiteral("SERIAL_CHANNEL"), valid ? QString::number(irLength) : latin1(m_word),
                              QString::number(line())));
    device->irLength = irLength;
    if (!expectExact("IR_CAPTURE") || !vector("IR_CAPTURE", irLength, true, device, &device->irCapture))
        return false;

    for (;;) {
        word();
        if (m_word == ";")
            return true;
        // END_CHANNEL in place of an instruction name means that the device was not closed with
        // ';'.
        if (m_atEnd || m_word == "END_CHANNEL")
            return keywordError(QStringLiteral(";"), m_word);
        GenInstruction *instruction = static_cast<GenInstruction *>(GenArena_Alloc(m_data, sizeof(GenInstruction)));
        if (!instruction || !setText(&instruction->name, m_word))
            return false;
        if (device->instructionsTail)
            device->instructionsTail->next = instruction;
        else
            device->instructions = instruction;
        device->instructionsTail = instruction;
        ++device->instructionCount;

        word();
        const size_t length = m_word.size();
        // With an IR_LENGTH of 4 both "0101" and "(0101)" are accepted, and the parentheses are
        // stored with the opcode. The length is compared first; it is at least 3 then, so front()
        // and back() are valid.
        const bool bracketed = length == static_cast<size_t>(irLength) + 2 && m_word.front() == '(' && m_word.back() == ')';
        if (length != static_cast<size_t>(irLength) && !bracketed)
            return error(tr("(%1) IC %2 %3 %4 does not match %5 (near line %6)",
                            "%1: SERIAL_CHANNEL, %2: device, %3: IR_LENGTH, %4: length, %5: opcode, %6: line")
                             .arg(QStringLiteral("SERIAL_CHANNEL"), QString::fromLatin1(device->name),
                                  QStringLiteral("IR_LENGTH"), QString::number(irLength), latin1(m_word),
                                  QString::number(line())));
        if (!setText(&instruction->opcode, m_word))
            return false;
        word();
        if (!setText(&instruction->reg, m_word))
            return false;
        word();
        int32_t registerLength = 0;
        valid = parseCount(m_word, registerLength);
        if (!valid || registerLength < 1)
            return error(tr("(%1) Invalid register length '%2' (near line %3)", "%1: SERIAL_CHANNEL, %2: the length read, %3: line")
                             .arg(QStringLiteral("SERIAL_CHANNEL"), valid ? QString::number(registerLength) : latin1(m_word),
                                  QString::number(line())));
        instruction->length = registerLength;
        // The vector length comes from the number just read, not from IR_LENGTH. A short vector is
        // only a warning here, while in IR_CAPTURE it is an error.
        if (!vector("SERIAL_CHANNEL", registerLength, false, device, &instruction->vector))
            return false;
    }
}

bool GenReader::tapPinDefinition(GenDevice *device)
{
    char **fields[] = {&device->tapTck, &device->tapTms, &device->tapTdo, &device->tapTdi, &device->tapTrst};
    const char *names[] = {"TCK", "TMS", "TDO", "TDI", "TRST"};
    bool fromDirective = false;
    std::string w;
    bool pending = false; // w holds a word already read
    // Each round reads a name, an optional "=", the pin and a ';'. The names must come in the
    // order of the table.
    for (int i = 0; i < 5; ++i) {
        w = directiveWord(fromDirective);
        if (!equalNoCase(w, names[i])) {
            if (i == 4) { // TRST is optional
                // The word found in place of TRST is kept and tested as END_DEF below; reading
                // another one would lose it.
                pending = true;
                break;
            }
            return error(tr("(%1) Keyword !!%2 expected (near line %3)", "%1: TAP_PIN_DEF, %2: name, %3: line")
                             .arg(QStringLiteral("TAP_PIN_DEF"), QLatin1String(names[i]), QString::number(line())));
        }
        std::string pin = directiveWord(fromDirective);
        if (pin == "=")
            pin = directiveWord(fromDirective);
        if (!setText(fields[i], pin))
            return false;
        if (directiveWord(fromDirective) != ";")
            return error(tr("(%1) End of statement ';' expected (near line %2)", "%1: TAP_PIN_DEF, %2: line")
                             .arg(QStringLiteral("TAP_PIN_DEF"), QString::number(line())));
    }
    if (!pending)
        w = directiveWord(fromDirective);
    if (!equalNoCase(w, "END_DEF"))
        return error(tr("(%1) Keyword !!END_DEF expected (near line %2)", "%1: TAP_PIN_DEF, %2: line")
                         .arg(QStringLiteral("TAP_PIN_DEF"), QString::number(line())));
    return true;
}

// Collects the symbols between '(' and ')', which may be spread over several words and lines: with
// length 8, "(0101 xx11)" gives "0101xx11". Symbols past length are counted for the warning but
// neither checked nor stored, so "(0101xx1100)" keeps 8 and reports 2 too long.
bool GenReader::vector(const char *section, int32_t length, bool capture, GenDevice *device, char **field)
{
    word();
    if (m_atEnd)
        return keywordError(QStringLiteral(")"), m_word);
    if (m_word.empty() || m_word[0] != '(')
        return error(tr("(%1) Vector must start with '(' (near line %2)", "%1: IR_CAPTURE or SERIAL_CHANNEL, %2: line")
                         .arg(QLatin1String(section), QString::number(line())));
    std::string symbols;
    int64_t count = 0;
    // Starts behind the '(' of the first word; the following words are read from their first
    // character.
    size_t position = 1;
    for (;;) {
        bool closed = false;
        for (; position < m_word.size(); ++position) {
            const char c = m_word[position];
            if (c == ')') {
                closed = true;
                break;
            }
            if (count < length) {
                if (!vectorSymbol(static_cast<unsigned char>(c)))
                    return error(tr("(%1) Invalid char '%2' in vector (near line %3)",
                                    "%1: IR_CAPTURE or SERIAL_CHANNEL, %2: the character, %3: line")
                                     .arg(QLatin1String(section), QString(QLatin1Char(c)), QString::number(line())));
                symbols.push_back(c);
            }
            ++count;
        }
        if (closed)
            break;
        word();
        position = 0;
        if (m_atEnd)
            return keywordError(QStringLiteral(")"), m_word);
    }
    // Stored before the lengths are compared, so a vector that is only warned about is kept as far
    // as it was read. "()" leaves the field null.
    if (!setText(field, symbols))
        return false;
    if (capture && count < length)
        return error(tr("(%1) IC %2 %3 %4 does not match IR_CAPTURE length (near line %5)",
                        "%1: SERIAL_CHANNEL, %2: device, %3: IR_LENGTH, %4: length, %5: line")
                         .arg(QStringLiteral("SERIAL_CHANNEL"), QString::fromLatin1(device->name), QStringLiteral("IR_LENGTH"),
                              QString::number(length), QString::number(line())));
    if (count < length)
        warning(tr("(%1) Vector %2 symbols too short (near line %3)", "%1: section, %2: missing symbols, %3: line")
                    .arg(QLatin1String(section), QString::number(length - count), QString::number(line())));
    else if (count > length)
        warning(tr("(%1) Vector %2 symbols too long (near line %3)", "%1: section, %2: extra symbols, %3: line")
                    .arg(QLatin1String(section), QString::number(count - length), QString::number(line())));
    return true;
}

// ---- writer ----

// A name as a word the reader gives back: quoted when it holds blanks or ';' or starts a comment.
std::string quoted(const char *text)
{
    std::string word(text ? text : "");
    // An empty or null name becomes a pair of quotes, so that it still takes its place as a word.
    // A '!' needs quoting only at the start, as the reader treats it as text further on.
    bool needs = word.empty() || word[0] == '!';
    for (char c : word)
        needs = needs || c == ';' || std::isspace(static_cast<unsigned char>(c));
    return needs && word.find('"') == std::string::npos ? "\"" + word + "\"" : word;
}

// Column width of a number that is not negative: 9 gives 1, 10 gives 2, and 0 gives 1.
int digits(long long value)
{
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

// Tells whether any device is left to write: false for a channel without devices and for one whose
// devices are all skipped.
bool live(const GenChannel *channel)
{
    for (const GenDevice *d = channel->devices; d; d = d->next) {
        if (!d->skipped)
            return true;
    }
    return false;
}

void writeChannelDefinition(OutputFile *out, const GenChannel *channel, int width)
{
    if (!channel->serial) {
        OutputFile_Print(out, "CHANNEL_DEF PARALLEL\n%*sTAP%-*d   = %d\nEND_DEF\n\n", 4, "", width, channel->id,
                         channel->parallelLength);
        return;
    }
    OutputFile_Print(out, "CHANNEL_DEF SERIAL\n");
    // The formats take the same arguments, so one call in the loop serves them all. The numbers
    // are padded to width and the four-letter names have one blank less after them, which keeps
    // the '=' signs in one column. The ';' stands where channelDefinition() requires it and is
    // left out for TAP and FREQ.
    const struct
    {
        const char *format;
        const char *value;
    } lines[] = {
        {"%*sTAP%-*d   = %s\n", channel->tap},   {"%*sTCK%-*d   = %s;\n", channel->tck},
        {"%*sTMS%-*d   = %s;\n", channel->tms},  {"%*sTDO%-*d   = %s;\n", channel->tdo},
        {"%*sTDI%-*d   = %s;\n", channel->tdi},  {"%*sTRST%-*d  = %s;\n", channel->trst},
        {"%*sFREQ%-*d  = %s\n", channel->freq},
    };
    for (const auto &line : lines) {
        // Absent values get no line; for TRST that is the normal case, as the reader treats it as
        // optional.
        if (line.value)
            OutputFile_Print(out, line.format, 4, "", width, channel->id, quoted(line.value).c_str());
    }
    OutputFile_Print(out, "END_DEF\n\n");
}

void writeSerialChannel(OutputFile *out, const GenChannel *channel)
{
    // A first pass finds the column widths from the devices that will be written; skipped ones
    // must not widen the columns. Names are measured after quoting, as they are printed. irMax
    // serves as the width of the opcode column.
    int nameWidth = 0, irWidth = 1, irMax = 0, instructionWidth = 0, registerWidth = 0, lengthWidth = 1;
    for (const GenDevice *d = channel->devices; d; d = d->next) {
        if (d->skipped)
            continue;
        nameWidth = std::max(nameWidth, static_cast<int>(quoted(d->name).size()));
        irWidth = std::max(irWidth, digits(d->irLength));
        irMax = std::max(irMax, static_cast<int>(d->irLength));
        for (const GenInstruction *i = d->instructions; i; i = i->next) {
            instructionWidth = std::max(instructionWidth, static_cast<int>(quoted(i->name).size()));
            registerWidth = std::max(registerWidth, static_cast<int>(quoted(i->reg).size()));
            lengthWidth = std::max(lengthWidth, digits(i->length));
        }
    }
    OutputFile_Print(out, "SERIAL_CHANNEL TAP%d\n", channel->id);
    for (const GenDevice *d = channel->devices; d; d = d->next) {
        if (d->skipped)
            continue;
        OutputFile_Print(out, "%*s%-*s  %s\n", 2, "", nameWidth, quoted(d->name).c_str(), d->trst ? "TRST" : "NOTRST");
        // The block is written only when at least one pin is known. These lines are comments to
        // word() and are read back through directiveWord().
        if (d->tapTck || d->tapTms || d->tapTdo || d->tapTdi || d->tapTrst) {
            OutputFile_Print(out, "%*s!! TAP_PIN_DEF\n", 11, "");
            const struct
            {
                const char *format;
                const char *value;
            } pins[] = {{"%*s!!     TCK  %s;\n", d->tapTck},
                        {"%*s!!     TMS  %s;\n", d->tapTms},
                        {"%*s!!     TDO  %s;\n", d->tapTdo},
                        {"%*s!!     TDI  %s;\n", d->tapTdi},
                        {"%*s!!     TRST %s;\n", d->tapTrst}};
            for (const auto &pin : pins) {
                // Pins are printed without quoted(), because rawWord() does not strip quotes and
                // would return them as part of the pin.
                if (pin.value)
                    OutputFile_Print(out, pin.format, 11, "", pin.value);
            }
            OutputFile_Print(out, "%*s!! END_DEF\n", 11, "");
        }
        // A device without instructions ends here with ";", which the reader requires.
        OutputFile_Print(out, "%*sIR_LENGTH = %-*d  IR_CAPTURE (%s)%s\n", 11, "", irWidth, d->irLength,
                         d->irCapture ? d->irCapture : "", d->instructions ? "" : ";");
        for (const GenInstruction *i = d->instructions; i; i = i->next) {
            // Further pieces of a long vector stand under its first symbol.
            const int indent = std::snprintf(nullptr, 0, "%*s%-*s %-*s %-*s %*d (", 11, "", instructionWidth,
                                             quoted(i->name).c_str(), irMax, i->opcode ? i->opcode : "", registerWidth,
                                             quoted(i->reg).c_str(), lengthWidth, i->length);
            // Format and arguments must stay the same as in the measuring call above, or the
            // further pieces of a vector no longer stand under its first symbol.
            OutputFile_Print(out, "%*s%-*s %-*s %-*s %*d (", 11, "", instructionWidth, quoted(i->name).c_str(), irMax,
                             i->opcode ? i->opcode : "", registerWidth, quoted(i->reg).c_str(), lengthWidth, i->length);
            const char *vector = i->vector ? i->vector : "";
            const size_t length = std::strlen(vector);
            // Pieces of 25 symbols: a vector of 60 gives 25, 25 and 10, which the reader joins
            // again. The test for at == 0 lets an empty vector in once, and it is then written as
            // "()".
            for (size_t at = 0; at < length || at == 0; at += 25) {
                if (at > 0)
                    OutputFile_Print(out, "\n%*s", indent, "");
                OutputFile_Print(out, "%.*s", static_cast<int>(std::min<size_t>(25, length - at)), vector + at);
                if (length == 0)
                    break;
            }
            // The last instruction carries the ';' that ends the device.
            OutputFile_Print(out, i->next ? ")\n" : ");\n");
        }
    }
    OutputFile_Print(out, "END_CHANNEL\n\n");
}

} // namespace

// Overwrites the structure without freeing anything, so a data set that already holds blocks has
// to go through GenData_Free() first.
void GenData_Init(GenData *data, MessageSink *host)
{
    *data = GenData{};
    data->host = host;
}

// Nodes and texts are all blocks of the table, so freeing the table's blocks releases the lists
// without walking them. The host survives the reset, so the data set can be filled again. Pointers
// into it are invalid afterwards.
void GenData_Free(GenData *data)
{
    if (!data)
        return;
    for (int32_t i = 0; i < data->blockCount; ++i)
        std::free(data->blocks[i]);
    std::free(data->blocks);
    MessageSink *host = data->host;
    *data = GenData{};
    data->host = host;
}

void GenReaderState_Init(GenReaderState *state)
{
    state->message = QString();
    state->file = nullptr;
    state->current = GenReader_NoChar;
    state->line = 0;
    // Quote stripping is set only here; GenFile_Read() resets the position for each file but
    // leaves this choice alone.
    state->stripQuotes = 1;
}

// Returns zeroed memory owned by the data set, or null after telling the host. The reader relies
// on the zeros: new nodes start with null links and texts and with counts of 0.
void *GenArena_Alloc(GenData *data, size_t size)
{
    if (data->blockCount == data->blockCapacity) {
        const int32_t capacity = data->blockCapacity + 100;
        // The result goes into a local first, because a failed realloc leaves the old table valid
        // and it must stay reachable for GenData_Free().
        void **blocks = static_cast<void **>(std::realloc(data->blocks, sizeof(void *) * static_cast<size_t>(capacity)));
        if (!blocks) {
            ReaderBase_OutOfMemory(data->host);
            return nullptr;
        }
        std::memset(blocks + data->blockCapacity, 0, sizeof(void *) * 100);
        data->blocks = blocks;
        data->blockCapacity = capacity;
    }
    char *block = static_cast<char *>(std::calloc(1, kHeader + size));
    if (!block) {
        ReaderBase_OutOfMemory(data->host);
        return nullptr;
    }
    *reinterpret_cast<int32_t *>(block) = data->blockCount;
    data->blocks[data->blockCount++] = block;
    // The caller gets the address behind the header; GenArena_Free() steps back by the same amount
    // to find the index.
    return block + kHeader;
}

// The header is read before anything is checked, so the pointer must be null or come from
// GenArena_Alloc().
void GenArena_Free(GenData *data, void *pointer)
{
    if (!pointer)
        return;
    char *block = static_cast<char *>(pointer) - kHeader;
    const int32_t index = *reinterpret_cast<int32_t *>(block);
    // The index must lead back to this very block. A block that belongs to another data set fails
    // the test and is left alone.
    if (index < 0 || index >= data->blockCount || data->blocks[index] != block)
        return;
    std::free(block);
    const int32_t last = --data->blockCount;
    // The last block fills the gap, so the table stays dense and no search is needed. Freeing
    // index 1 of 5 moves block 4 to slot 1, where its header must be given the new index, and
    // clears slot 4.
    if (index != last) {
        data->blocks[index] = data->blocks[last];
        *reinterpret_cast<int32_t *>(data->blocks[index]) = index;
    }
    data->blocks[last] = nullptr;
}

bool GenText_Set(GenData *data, char **field, const char *text)
{
    // Null and empty text both clear the field, so a field set here is either null or holds at
    // least one character.
    if (!text || !*text) {
        GenArena_Free(data, *field);
        *field = nullptr;
        return true;
    }
    if (*field && std::strcmp(*field, text) == 0)
        return true;
    const size_t size = std::strlen(text) + 1;
    // The copy is made before the old text is freed: text may point into the old one, and when
    // memory runs out the field keeps its value.
    char *copy = static_cast<char *>(GenArena_Alloc(data, size));
    if (!copy)
        return false;
    std::memcpy(copy, text, size);
    GenArena_Free(data, *field);
    *field = copy;
    return true;
}

// Returns 0 on success and 1 on failure. It does not clear the data set, so channels of a second
// file are added behind those of the first.
int32_t GenFile_Read(GenData *data, GenReaderState *state)
{
    if (!data || !state)
        return 1;
    if (!data->fileName || !*data->fileName) {
        state->message = tr("No GEN file name specified");
        ReaderBase_Send(data->host, EngineMessage_Error, 1, 0, 0, state->message);
        return 1;
    }
    state->file = std::fopen(data->fileName, "r");
    if (!state->file) {
        state->message = tr("Cannot open GEN file '%1'", "%1: file name").arg(QString::fromLocal8Bit(data->fileName));
        ReaderBase_Send(data->host, EngineMessage_Error, 1, 0, 0, state->message);
        return 1;
    }
    // A character put back during an earlier read would otherwise be delivered as the first one of
    // this file.
    state->current = GenReader_NoChar;
    state->line = 0;
    bool ok;
    {
        GenReader reader(data, state);
        ok = reader.run();
    }
    std::fclose(state->file);
    state->file = nullptr;
    return ok ? 0 : 1;
}

int32_t GenFile_Write(GenData *data, GenReaderState *, const char *fileName, const char *generatorName,
                      const char *generatorVersion)
{
    if (!data)
        return 1;
    if (!fileName) {
        ReaderBase_Send(data->host, EngineMessage_Error, 1, 0, 0, tr("No GEN file name specified"));
        return 1;
    }
    int32_t code = 0;
    OutputFile *out = CreateOutputFile(data->host, fileName, "gen", TokenMode_Text, OutputFile_Replace | OutputFile_Backup, &code);
    if (!out) {
        if (code != OutputFile_NoMemory)
            ReaderBase_Send(data->host, EngineMessage_Error, 1, 0, 0,
                            tr("Unable to open GEN file '%1'", "%1: file name").arg(QString::fromLocal8Bit(fileName)));
        return 1;
    }
    // A missing header text is written as UNKNOWN, so the keyword is still followed by a word.
    auto headerText = [](const char *text) { return text ? quoted(text) : std::string("UNKNOWN"); };
    OutputFile_Print(out, "SYNTAX_VERSION  %s\nDESIGN          %s\nREVISION        %s\n! TOOL          Vantrex\n\n",
                     headerText(data->syntaxVersion).c_str(), headerText(data->design).c_str(),
                     headerText(data->revision).c_str());
    // The version is written only together with a generator name; without a name it is left out.
    if (!generatorName || !*generatorName)
        OutputFile_Print(out, "! Infrastructure Test\n\n");
    else if (!generatorVersion || !*generatorVersion)
        OutputFile_Print(out, "! Infrastructure Test generated by %s\n\n", generatorName);
    else
        OutputFile_Print(out, "! Infrastructure Test generated by %s %s\n\n", generatorName, generatorVersion);
    OutputFile_Print(out, "! Some comment lines in this file contain information\n"
                          "! relevant for Veltrane' diagnostic tools.\n"
                          "! Please do not remove nor modify these comment lines.\n\n");

    int32_t largest = 0;
    // Taken over all channels, including those not written. With channels 1 and 12 the width is 2,
    // so both numbers take two columns.
    for (const GenChannel *c = data->channels; c; c = c->next)
        largest = std::max(largest, c->id);
    const int width = digits(largest);
    // Every parallel channel is written, so that no definition is lost; serial channels only with a
    // device left.
    for (const GenChannel *c = data->channels; c; c = c->next) {
        if (!c->serial || live(c))
            writeChannelDefinition(out, c, width);
    }
    // A second loop, because the reader accepts no CHANNEL_DEF after a SERIAL_CHANNEL. Both loops
    // test live(), so each serial channel written here has its definition above.
    for (const GenChannel *c = data->channels; c; c = c->next) {
        if (c->serial && live(c))
            writeSerialChannel(out, c);
    }
    // The individual prints are not checked; failure is taken from the result of closing.
    if (OutputFile_Close(data->host, out) != 0) {
        ReaderBase_Send(data->host, EngineMessage_Error, 1, 0, 0,
                        tr("Unable to write GEN file '%1'", "%1: file name").arg(QString::fromLocal8Bit(fileName)));
        return 1;
    }
    return 0;
}

void GenData_ClearSkips(GenData *data)
{
    for (GenChannel *c = data->channels; c; c = c->next) {
        for (GenDevice *d = c->devices; d; d = d->next)
            d->skipped = 0;
    }
}

// Marks only the first device with exactly this name, in file order. A repeated call finds the
// same device again, so a second device of that name stays unmarked. Unknown names are ignored.
void GenData_SkipDevice(GenData *data, const char *name)
{
    if (!name)
        return;
    for (GenChannel *c = data->channels; c; c = c->next) {
        for (GenDevice *d = c->devices; d; d = d->next) {
            if (d->name && std::strcmp(d->name, name) == 0) {
                d->skipped = 1;
                return;
            }
        }
    }
}
