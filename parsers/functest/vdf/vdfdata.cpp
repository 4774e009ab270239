/*
 * Reads a VDF file into a VdfData model, writes the model back as text, and answers or edits by
 * variable name. Parse() checks the file and hands the model to the parser as an untyped pointer;
 * the extern "C" functions bring each action back to it. A variable is started, given its
 * configurations and cells, then moved to variableList, and newVariablePending_ tells whether the
 * model or the list owns it meanwhile. write() checks the whole model first, builds the output in
 * memory and only then saves it. The queries, renames and removals work on variable names split at
 * their dots by the vdfname functions.
 */
#include "vdfdata.h"

#include "vdfactions.h"
#include "vdfparse.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <qvplatform/savefile.h>

#include <climits>
#include <cstring>
#include <limits>
#include <new>

namespace {

// VdfData is no QObject and has no tr() of its own, so this supplies the translation context for
// the messages below.
QString tr(const char *text)
{
    return QCoreApplication::translate("VdfData", text);
}

// The quote rule of variable names: a name that begins with a double quote is stored without it
// and without every double quote at its end.
QString variableName(const char *name)
{
    // Latin-1 maps each byte to one character and back, so toLatin1() in write() gives the bytes
    // that were read. A null name becomes an empty one.
    QString text = QString::fromLatin1(name ? name : "");
    // For example "U1.A1_W" in quotes becomes U1.A1_W, and a lone quote becomes an empty name.
    // Without a quote in front, quotes at the end stay.
    if (text.startsWith(QLatin1Char('"'))) {
        text.remove(0, 1);
        while (text.endsWith(QLatin1Char('"')))
            text.chop(1);
    }
    return text;
}

// The leading decimal number of a word: blanks, an optional sign, digits up to the first other
// character; 0 without digits. Saturates instead of overflowing.
long leadingNumber(const char *text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const int digit = *text - '0';
        // The limit is tested before the multiplication because signed overflow is undefined in
        // C++. With value 12 and digit 7 the result is 127; once the value is LONG_MAX the test
        // holds for every further digit, so it stays there.
        value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit; // saturates
    }
    // The smallest result is -LONG_MAX, so the negation cannot overflow.
    return negative ? -value : value;
}

int clampToInt(long value)
{
    // Matters where long is wider than int: 3000000000 becomes INT_MAX instead of wrapping to a
    // negative cell number.
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

} // namespace

// ---- record classes ----

VDFCell::VDFCell() : cellIndex(0) {}
VDFCell::VDFCell(const char *name, int index) : cellIndex(index), deviceName(QString::fromLatin1(name ? name : "")) {}

VDFVariable::VDFVariable() : portType(VdfPortBscan) {}
VDFVariable::VDFVariable(const char *n) : name(variableName(n)), portType(VdfPortBscan) {}
VDFVariable::VDFVariable(const char *n, VdfPortType kind) : name(variableName(n)), portType(kind) {}
VDFVariable::VDFVariable(const char *n, const QStringList &c, const char *text)
    : name(variableName(n)), portType(VdfPortBscan), configs(c), cellText(QString::fromLatin1(text ? text : ""))
{
}
// Takes ownership of the cell, as the constructor below does; the caller must not delete it or
// give it to a second variable.
VDFVariable::VDFVariable(const char *n, const QStringList &c, VDFCell *cell)
    : VDFVariable(n, c, cell, VdfPortBscan)
{
}
VDFVariable::VDFVariable(const char *n, const QStringList &c, VDFCell *cell, VdfPortType kind)
    : name(variableName(n)), portType(kind), configs(c)
{
    // A null cell is left out, so that cells stays empty and write() falls back on the ranges or
    // the cell text.
    if (cell)
        cells.append(cell);
}
// The variable owns its cells, which is why copying is disabled: two copies would free the same
// cells twice. Pointers to cells handed out by queries end here.
VDFVariable::~VDFVariable()
{
    qDeleteAll(cells);
}

VDFDevice::VDFDevice() : registerLength(0) {}
VDFDevice::VDFDevice(const char *name) : deviceName(QString::fromLatin1(name ? name : "")), registerLength(0) {}

VDFTap::VDFTap() : channelIndex(0) {}
VDFTap::VDFTap(int index) : channelIndex(index) {}

VDFConfig::VDFConfig() : reserved(0) {}
VDFConfig::VDFConfig(const char *n) : name(QString::fromLatin1(n ? n : "")), reserved(0) {}

// ---- VdfData: construction and the parser's actions ----

VdfData::VdfData() : newVariable(nullptr) {}

VdfData::~VdfData()
{
    // A pending variable is not in variableList yet and needs its own delete. One that was already
    // moved is freed with the list, and newVariable is then only a second pointer to it.
    dropPendingVariable();
    qDeleteAll(variableList);
    qDeleteAll(configList);
}

void VdfData::dropPendingVariable()
{
    // Without the pending flag newVariable may point into variableList, and deleting it here would
    // leave a dangling entry there. Only the pointer is reset in that case.
    if (newVariablePending_)
        delete newVariable;
    newVariable = nullptr;
    newVariablePending_ = false;
}

void VdfData::addVDFVariable(const char *name, VdfPortType kind)
{
    // A variable left unfinished by a syntax error is not added; it is freed here.
    dropPendingVariable();
    newVariable = new VDFVariable(name, kind);
    // Set only after the allocation has succeeded. If new throws, the pointer is null and the flag
    // false, so the cleanup in Parse() has nothing to free.
    newVariablePending_ = true;
}

// Variables of a file name the same few configurations and devices, mostly in the same order: a
// name equal to the one at the same place in the previous variable shares that one's text
// instead of a copy of its own.
void VdfData::appendToVarConfigList(const char *name)
{
    // With no variable under construction, as after a move to the list, newVariable may be null or
    // point at a finished variable, which must not be changed.
    if (!newVariablePending_ || !name)
        return;
    QStringList &configs = newVariable->configs;
    if (!variableList.isEmpty()) {
        const QStringList &previous = variableList.constLast()->configs;
        // Guesses that this variable will have as many configurations as the previous one, so the
        // list usually grows without reallocating.
        if (configs.isEmpty())
            configs.reserve(previous.size());
        // The size of the list so far is the place of the new name. With A and B in the previous
        // variable and A already here, the name is compared with B, and copying that QString only
        // raises a reference count.
        if (configs.size() < previous.size() && previous.at(configs.size()) == QLatin1String(name)) {
            configs.append(previous.at(configs.size()));
            return;
        }
    }
    configs.append(QString::fromLatin1(name));
}

void VdfData::appendToVarCellList(const char *first, const char *second)
{
    if (!newVariablePending_ || !first || !second)
        return;
    // "12" gives 12 and makes a cell. "0..127" gives 0, as its number ends at the first dot, and
    // since 0 is also a valid cell number the comparison with the exact word "0" tells the two
    // apart.
    const int index = clampToInt(leadingNumber(second));
    if (index != 0 || std::strcmp(second, "0") == 0) {
        const qsizetype at = newVariable->cells.size();
        const QList<VDFCell *> *previous = variableList.isEmpty() ? nullptr : &variableList.constLast()->cells;
        if (previous && at < previous->size() && previous->at(at)->deviceName == QLatin1String(first)) {
            // Filled by assignment, because the constructor that takes a name would build a new
            // string from the bytes and lose the sharing.
            auto *cell = new VDFCell;
            cell->cellIndex = index;
            cell->deviceName = previous->at(at)->deviceName;
            newVariable->cells.append(cell);
        } else {
            newVariable->cells.append(new VDFCell(first, index));
        }
    } else {
        // A range such as 0..127: no cell. The last one read is the variable's cell text, and
        // each is kept with its device for writing the variable back.
        newVariable->cellText = QString::fromLatin1(second);
        // cellsBefore is the number of cells read so far. For "U7 0..127; U8 5;" the range gets 0
        // and is written before the cell of U8. As cells are only appended while reading, these
        // numbers never decrease along the list, and write() relies on that order.
        newVariable->cellRanges.append(
            {QString::fromLatin1(first), newVariable->cellText, static_cast<int>(newVariable->cells.size())});
    }
}

void VdfData::moveNewVarToList()
{
    // A repeated call without a new variable does nothing, so the same pointer cannot enter the
    // list twice and be freed twice.
    if (!newVariablePending_)
        return;
    // The same configurations as the previous variable: one list for both.
    if (!variableList.isEmpty() && newVariable->configs == variableList.constLast()->configs)
        newVariable->configs = variableList.constLast()->configs;
    // From here on variableList owns the variable, and clearing the flag keeps
    // dropPendingVariable() from freeing it. Configuration lists shared with the previous variable
    // are copied by Qt on the first change, so editing one leaves the other as it is.
    variableList.append(newVariable); // newVariable keeps pointing at it until the next one
    newVariablePending_ = false;
}

extern "C" {
// The model must be the VdfData pointer that Parse() passed on, since the cast checks nothing. The
// kind has to be a VdfPortType value, as variablesOfKind() and write() compare against those.
void vdfAddVariable(void *model, const char *name, int kind)
{
    static_cast<VdfData *>(model)->addVDFVariable(name, static_cast<VdfPortType>(kind));
}
void vdfAppendConfig(void *model, const char *name)
{
    static_cast<VdfData *>(model)->appendToVarConfigList(name);
}
void vdfAppendCell(void *model, const char *first, const char *second)
{
    static_cast<VdfData *>(model)->appendToVarCellList(first, second);
}
void vdfMoveNewVariable(void *model)
{
    static_cast<VdfData *>(model)->moveNewVarToList();
}
}

// ---- parsing ----

int VdfData::Parse(const char *fileName)
{
    // The name is the file system's bytes: opened as given, shown in messages as it decodes.
    const QString name = QFile::decodeName(fileName ? fileName : "");
    const QFileInfo info(name);
    if (!fileName || !info.exists()) {
        parseErrors.append(tr("VDF File %1 does not exist").arg(name));
        return 1;
    }
    {
        QFile file(info.filePath());
        // A directory passes the existence test above, so it is sorted out here. The test file is
        // closed at the end of this block, before the parser runs.
        if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
            parseErrors.append(tr("VDF File %1 is not readable").arg(name));
            return 1;
        }
    }
    try {
        QStringList syntaxErrors;
        // The model grows during this call through the extern "C" functions, so variables
        // completed before an error are already in variableList when the status is looked at.
        const VdfParseStatus status = vdfRunParser(fileName, this, syntaxErrors);
        switch (status) {
        case VdfParseStatus::InputFailed:
            parseErrors.append(tr("Unable to open VDF file %1 due to memory allocation failure").arg(name));
            return 1;
        case VdfParseStatus::TokenStreamFailed:
            parseErrors.append(tr("Out of memory trying to allocate token stream"));
            return 1;
        case VdfParseStatus::Done:
            break;
        }
        // A variable left unfinished by an error is dropped, not added.
        dropPendingVariable();
        // Each entry is a line number, a tab and the message: the first section gives the number,
        // everything after the first tab the text, even if it holds more tabs. The three values go
        // into one arg() call, so a percent sign in the file name is not taken for a place marker.
        for (const QString &error : syntaxErrors)
            parseErrors.append(tr("VDF File %1, line %2: %3").arg(name, error.section(QLatin1Char('\t'), 0, 0),
                                                                   error.section(QLatin1Char('\t'), 1)));
        // A result of 1 does not mean an unchanged model: the variables finished before or between
        // the errors stay in it.
        return syntaxErrors.isEmpty() ? 0 : 1;
    } catch (const std::bad_alloc &) {
        // Frees the half-built variable; those already moved to the list are kept. Of the failures
        // in Parse(), this one alone also sets lastError.
        dropPendingVariable();
        lastError = tr("The parser crashed, parsing aborted");
        parseErrors.append(lastError);
        return 1;
    }
}

// ---- writing ----

namespace {

// A cell text holds at least one cell entry when it reads as word, word, ";".
bool holdsCellEntry(const QString &text)
{
    // The answer depends on the first entry only: the scan stops at the first semicolon, at a
    // quote or at a third word.
    const QByteArray bytes = text.toLatin1();
    int words = 0;
    int i = 0;
    const int n = bytes.size();
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < n) {
        char c = bytes[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '!' ) { // a comment to the end of the line
            while (i < n && bytes[i] != '\n' && bytes[i] != '\r')
                ++i;
        } else if (c == ';') {
            // "U7 0..127;" counts two words before the semicolon and is accepted. "0..127;" has
            // one word and is refused, and "0..127" without a semicolon runs to the end and is
            // refused too.
            if (words == 2)
                return true;
            return false;
        } else if (c == '"') {
            return false;
        } else {
            // An exclamation mark inside a word belongs to the word, as in U!7; it starts a
            // comment only where a new word could begin.
            while (i < n && !isSpace(bytes[i]) && bytes[i] != ';' && bytes[i] != '"')
                ++i;
            if (++words > 2)
                return false;
        }
    }
    return false;
}

// Words that structure the file. A value spelled like one of them could not be told from the
// keyword on reading, so write() refuses it.
const char *const kVdfKeywords[] = {"CONFIGURATION_LIST", "VARIABLE_LIST", "END_CONFIGURATION_LIST",
                                    "VARIABLE",           "PARVARIABLE",   "PIOVARIABLE",
                                    "CONFIGS",            "END_VARIABLE",  "END_VARIABLE_LIST"};

bool isVdfKeyword(const QString &text)
{
    // Whole words in exact case only: VARIABLE matches, while variable and VARIABLES do not.
    for (const char *keyword : kVdfKeywords)
        if (text == QLatin1String(keyword))
            return true;
    return false;
}

// Whether the text is written as 8-bit characters without loss and without a NUL byte.
bool plainLatin1(const QString &text)
{
    // toLatin1() cannot represent characters above 0xFF. An é (0xE9) passes, a euro sign (0x20AC)
    // does not.
    for (QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 0xFF)
            return false;
    return true;
}

// Whether the text reads back as this one word (ANYWORD): not empty, no blank, line end, double
// quote or ";", no "!" first (a comment), and no keyword.
bool readsBackAsWord(const QString &text)
{
    static const QRegularExpression breaksAWord(QStringLiteral("[\\t\\n\\r \";]"));
    // "0..127" and "U!7" pass; "U 7", "!U7" and "VARIABLE" do not.
    return !text.isEmpty() && plainLatin1(text) && text[0] != QLatin1Char('!') && !text.contains(breaksAWord) &&
           !isVdfKeyword(text);
}

} // namespace

// On false, lastError holds the reason. It is not cleared on success, so it says something about
// this call only after a false result.
bool VdfData::write(const QString &fileName)
{
    // Refuse what the file format cannot carry faithfully, before anything is written: every value
    // must read back as the same value.
    const auto refuse = [this](const QString &variable, const char *what, const QString &value) {
        // A NUL in the value is shown as the two characters \0 so that it is visible in the
        // message.
        lastError = tr("Variable %1: the %2 \"%3\" cannot be written to a VDF file")
                        .arg(variable, QLatin1String(what), QString(value).replace(QChar(0), QStringLiteral("\\0")));
        return false;
    };
    for (const VDFConfig *config : configList) {
        if (!config)
            continue;
        // The configuration list is read as words: a double quote, a NUL or a keyword breaks it.
        QStringList texts = {config->name};
        // Takes a VDFTap because VDFPar derives from it, so one function serves both kinds of
        // channel.
        const auto addChannel = [&texts](const VDFTap &channel) {
            for (const VDFDevice &device : channel.devices)
                texts << device.deviceName << device.instruction << device.backGroundValue;
        };
        for (const VDFTap &tap : config->taps)
            addChannel(tap);
        for (const VDFPar &par : config->pars)
            addChannel(par);
        // Instructions and background values may hold several words, so each word is tested
        // against the keywords: "EXTEST VARIABLE" is refused for its second word. The parentheses
        // are separators because write() puts them around the background value.
        static const QRegularExpression separators(QStringLiteral("[\\t\\n\\r ;()]"));
        for (const QString &text : texts) {
            bool keyword = false;
            for (const QString &word : text.split(separators, Qt::SkipEmptyParts))
                keyword = keyword || isVdfKeyword(word);
            if (keyword || !plainLatin1(text) || text.contains(QLatin1Char('"'))) {
                lastError = tr("Configuration %1: \"%2\" cannot be written to a VDF file").arg(config->name, text);
                return false;
            }
        }
    }
    for (const VDFVariable *variable : variableList) {
        if (!variable)
            continue;
        // Names are written between double quotes, and variableName() strips every quote at the
        // end: a name ending in one would come back without it.
        if (variable->name.contains(QLatin1Char('"'))) {
            lastError = tr("Variable name %1 contains a double quote").arg(variable->name);
            return false;
        }
        // Names are not held to readsBackAsWord(), because the quotes around them allow blanks,
        // semicolons and keywords. A line end is still refused.
        if (!plainLatin1(variable->name) || variable->name.contains(QLatin1Char('\n')) ||
            variable->name.contains(QLatin1Char('\r')))
            return refuse(variable->name, "name", variable->name);
        if (variable->configs.isEmpty())
            return refuse(variable->name, "configuration list", QString());
        for (const QString &config : variable->configs)
            if (!readsBackAsWord(config))
                return refuse(variable->name, "configuration", config);
        // Null cells are skipped here and when writing, so they cause no failure.
        for (const VDFCell *cell : variable->cells)
            if (cell && !readsBackAsWord(cell->deviceName))
                return refuse(variable->name, "device", cell->deviceName);
        for (const VDFCellRange &range : variable->cellRanges) {
            if (!readsBackAsWord(range.deviceName))
                return refuse(variable->name, "device", range.deviceName);
            if (!readsBackAsWord(range.range))
                return refuse(variable->name, "cell range", range.range);
        }
        // Must stay the same test as hasCell in the writing loop below: only a variable without
        // ranges and without a non-null cell has its cellText written, so only then must that text
        // hold an entry.
        bool hasCell = !variable->cellRanges.isEmpty();
        for (const VDFCell *cell : variable->cells)
            hasCell = hasCell || cell;
        if (!hasCell && !holdsCellEntry(variable->cellText)) {
            lastError = tr("Variable %1 has no cell entry").arg(variable->name);
            return false;
        }
    }

    QByteArray out;
    out += "! VANTREX VDF FILE for VIZ and VEXA\n\n";
    out += "CONFIGURATION_LIST\n";
    // Writes one channel, for example "SERIAL_CHANNEL TAP1" with its devices below. It must add
    // every text that addChannel collects above, and no other, or an unchecked value would reach
    // the file.
    auto writeChannel = [&out](const char *keyword, const char *prefix, const VDFTap &channel) {
        out += '\t';
        out += keyword;
        out += ' ';
        out += prefix;
        out += QByteArray::number(channel.channelIndex);
        out += '\n';
        for (const VDFDevice &device : channel.devices) {
            out += "\t\t" + device.deviceName.toLatin1() + "\n";
            out += "\t\t\t" + device.instruction.toLatin1();
            // The background value is optional; the semicolon after it closes the device entry in
            // both cases.
            if (!device.backGroundValue.isEmpty())
                out += "\n\t\t\t(" + device.backGroundValue.toLatin1() + ")";
            out += ";\n";
        }
        out += "\tEND_CHANNEL\n";
    };
    for (const VDFConfig *config : configList) {
        if (!config)
            continue;
        out += "CONFIG " + config->name.toLatin1() + "\n";
        for (const VDFTap &tap : config->taps)
            writeChannel("SERIAL_CHANNEL", "TAP", tap);
        for (const VDFPar &par : config->pars)
            writeChannel("PARALLEL_CHANNEL", "PAR", par);
        out += "END_CONFIG\n";
    }
    out += "END_CONFIGURATION_LIST\n\n";
    out += "VARIABLE_LIST\n";
    for (const VDFVariable *variable : variableList) {
        if (!variable)
            continue;
        // Any port type other than the parallel and PIO ones is written as a plain VARIABLE.
        out += variable->portType == VdfPortPar ? "PARVARIABLE" : variable->portType == VdfPortPio ? "PIOVARIABLE" : "VARIABLE";
        out += " \"" + variable->name.toLatin1() + "\" CONFIGS";
        for (const QString &config : variable->configs)
            out += ' ' + config.toLatin1();
        out += ';';
        // The cells, with the ranges at the places where they were read.
        const QList<VDFCellRange> &ranges = variable->cellRanges;
        qsizetype nextRange = 0;
        // Writes the ranges that stood before the cell at this place. nextRange only moves
        // forward, so each range is written once; with cellsBefore 0 and 1, the first comes before
        // cell 0 and the second between cells 0 and 1.
        const auto writeRangesUpTo = [&](qsizetype place) {
            for (; nextRange < ranges.size() && ranges[nextRange].cellsBefore <= place; ++nextRange)
                out += ' ' + ranges[nextRange].deviceName.toLatin1() + ' ' + ranges[nextRange].range.toLatin1() + ';';
        };
        bool hasCell = !ranges.isEmpty();
        for (qsizetype place = 0; place < variable->cells.size(); ++place) {
            writeRangesUpTo(place);
            const VDFCell *cell = variable->cells[place];
            if (!cell)
                continue;
            hasCell = true;
            out += ' ' + cell->deviceName.toLatin1() + ' ' + QByteArray::number(cell->cellIndex) + ';';
        }
        // The largest place there is lets out the remaining ranges: those read after the last
        // cell, or all of them when there are no cells.
        writeRangesUpTo(std::numeric_limits<qsizetype>::max());
        // The text goes out unchanged on lines of its own. The line end after it matters when it
        // closes with a "!" comment, which would otherwise swallow END_VARIABLE.
        if (!hasCell)
            out += '\n' + variable->cellText.toLatin1() + '\n';
        out += " END_VARIABLE\n";
    }
    out += "END_VARIABLE_LIST\n";

    // Through a temporary file beside the output: a failed write leaves the earlier file whole.
    QString reason;
    if (!qvp::saveFileWhole(fileName, out, &reason)) {
        lastError = tr("Unable to write VDF file %1: %2").arg(fileName, reason);
        return false;
    }
    return true;
}

// ---- queries ----

namespace vdfname {

// Everything before the last two fields, so a board name may itself contain dots: "A.B.U1.A1_W"
// gives "A.B", and "U1.A1_W" gives an empty string.
QString boardPart(const QString &name)
{
    const QStringList fields = name.split(QLatin1Char('.'));
    return fields.size() <= 2 ? QString() : fields.mid(0, fields.size() - 2).join(QLatin1Char('.'));
}

// "B1.U1.A1_W" and "U1.A1_W" both give "U1"; a name without a dot, such as CHAIN, gives an empty
// string.
QString devicePart(const QString &name)
{
    const QStringList fields = name.split(QLatin1Char('.'));
    return fields.size() < 2 ? QString() : fields.at(fields.size() - 2);
}

QString lastField(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

} // namespace vdfname

using namespace vdfname;

namespace {

// Keeps the order of first appearance, which a set would lose. Each call searches the whole list.
void appendOnce(QStringList &list, const QString &text)
{
    if (!list.contains(text))
        list.append(text);
}

const QString kChain = QStringLiteral("CHAIN");

} // namespace

// The caller must delete the returned list but not the variables in it, which still belong to the
// model. The list is a snapshot: removing a board or device afterwards leaves dangling pointers in
// it.
QList<VDFVariable *> *VdfData::variablesOfKind(int kind) const
{
    auto *list = new QList<VDFVariable *>;
    for (VDFVariable *variable : variableList)
        if (variable && variable->portType == kind)
            list->append(variable);
    return list;
}

QList<VDFVariable *> *VdfData::getBscanVariableList() const
{
    return variablesOfKind(VdfPortBscan);
}
QList<VDFVariable *> *VdfData::getParVariableList() const
{
    return variablesOfKind(VdfPortPar);
}
QList<VDFVariable *> *VdfData::getPioVariableList() const
{
    return variablesOfKind(VdfPortPio);
}

QStringList VdfData::getParVariableNames() const
{
    QStringList names;
    for (const VDFVariable *variable : variableList)
        if (variable && variable->portType == VdfPortPar)
            appendOnce(names, variable->name);
    return names;
}

bool VdfData::varsUseBoardName() const
{
    QList<const VDFVariable *> variables;
    for (const VDFVariable *variable : variableList)
        if (variable)
            variables.append(variable);
    if (variables.size() < 2)
        return false;
    // One variable stands for all of them. CHAIN has no dots and would say nothing about boards,
    // so the second variable is taken when CHAIN comes first.
    const VDFVariable *picked = variables[0]->name == kChain ? variables[1] : variables[0];
    return !boardPart(picked->name).isEmpty();
}

QStringList VdfData::getBscanBoards() const
{
    QStringList boards;
    for (const VDFVariable *variable : variableList) {
        if (!variable)
            continue;
        const QString board = boardPart(variable->name);
        if (!board.isEmpty())
            appendOnce(boards, board);
    }
    // Names without a board part yield no board, so the separately set id stands in for it. It is
    // not used when at least one name carries a board.
    if (boards.isEmpty() && !singleBoardBoardId.isEmpty())
        boards.append(singleBoardBoardId);
    return boards;
}

QStringList VdfData::getBscanDevices(const QString &board) const
{
    QStringList devices;
    for (const VDFVariable *variable : variableList) {
        if (!variable)
            continue;
        // With an empty board every variable except CHAIN counts, whichever board it is on; CHAIN
        // would add an empty device name. Otherwise the board part must match exactly.
        if (board.isEmpty() ? variable->name == kChain : boardPart(variable->name) != board)
            continue;
        appendOnce(devices, devicePart(variable->name));
    }
    return devices;
}

QStringList VdfData::getPinNames(const QString &board, const QString &device) const
{
    QStringList pins;
    for (const VDFVariable *variable : variableList) {
        if (!variable)
            continue;
        if (!board.isEmpty() && boardPart(variable->name) != board)
            continue;
        if (devicePart(variable->name) != device)
            continue;
        QString pin = lastField(variable->name);
        // Drops a two-character suffix, so that A1_W, A1_R and A1_C all become A1 and appear once.
        // Shorter names stay whole.
        if (pin.size() >= 2)
            pin.chop(2);
        // Tested after the suffix is gone: "[12]_W" has become "[12]" and is left out.
        if (pin.startsWith(QLatin1Char('[')) && pin.endsWith(QLatin1Char(']')))
            continue;
        appendOnce(pins, pin);
    }
    return pins;
}

QString VdfData::getGenDeviceId(const char *board, const char *device) const
{
    if (!device || !*device)
        return QString();
    const QString boardName = QString::fromLatin1(board ? board : "");
    const QString deviceName = QString::fromLatin1(device);
    for (const VDFVariable *variable : variableList) {
        if (!variable || devicePart(variable->name) != deviceName)
            continue;
        if (!boardName.isEmpty() && boardPart(variable->name) != boardName)
            continue;
        // The first matching variable decides. If it has no cell the result is empty, even when a
        // later variable of the device has one.
        const VDFCell *cell = variable->cells.isEmpty() ? nullptr : variable->cells.first();
        return cell ? cell->deviceName : QString();
    }
    return QString();
}

VDFCell *VdfData::getCtrlCell(const QString &pin) const
{
    // The pin is the full variable name without its suffix: "U1.A1" looks for "U1.A1_C". The
    // returned cell still belongs to its variable and lives only as long as that does.
    const QString name = pin + QStringLiteral("_C");
    for (const VDFVariable *variable : variableList)
        if (variable && variable->name == name)
            return variable->cells.isEmpty() ? nullptr : variable->cells.first();
    return nullptr;
}

bool VdfData::isEqualCells(const void *a, const void *b) const
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    // Both pointers must really point to VDFCell objects; the cast does not check. Cells of
    // different variables are separate objects even for the same place, so number and device name
    // are compared.
    const auto *x = static_cast<const VDFCell *>(a);
    const auto *y = static_cast<const VDFCell *>(b);
    return x->cellIndex == y->cellIndex && x->deviceName == y->deviceName;
}

int VdfData::getNmbrOfPinsThatShareControlCell(const QString &pin) const
{
    const QString drive = pin + QStringLiteral("_W"), read = pin + QStringLiteral("_R"), control = pin + QStringLiteral("_C");
    int w = 0, r = 0, c = 0;
    const VDFVariable *lastControl = nullptr;
    for (const VDFVariable *variable : variableList) {
        if (!variable)
            continue;
        if (variable->name == drive)
            ++w;
        else if (variable->name == read)
            ++r;
        else if (variable->name == control) {
            ++c;
            // If several variables carry the control name, the cell of the last one is used.
            lastControl = variable;
        }
    }
    if (w == 0 && r == 0)
        return -2;
    // A control variable without a cell counts as none.
    const VDFCell *controlCell = lastControl && !lastControl->cells.isEmpty() ? lastControl->cells.first() : nullptr;
    // Without a usable control cell the result tells which variables exist: -1 for drive only, 0
    // for read only, 1 for both. The -2 above means neither exists.
    if (c == 0 || !controlCell)
        return r == 0 ? -1 : w == 0 ? 0 : 1;
    int shared = 0;
    for (const VDFVariable *variable : variableList) {
        if (!variable)
            continue;
        // Counts equal cells in all variables, the control variable itself included, so the result
        // is at least 1. If A1_C and A2_C both hold cell 12 of U7 and no other variable does, the
        // result is 2.
        for (const VDFCell *cell : variable->cells)
            if (isEqualCells(cell, controlCell))
                ++shared;
    }
    return shared;
}

// ---- rename and remove ----

bool VdfData::renameBoard(const QString &oldBoard, const QString &newBoard)
{
    if (newBoard == oldBoard || newBoard.isEmpty())
        return false;
    bool changed = false;
    for (VDFVariable *variable : variableList) {
        if (!variable || boardPart(variable->name) != oldBoard)
            continue;
        // Renaming B1 to B2 turns "B1.U1.A1_W" into "B2.U1.A1_W". The cells carry device names of
        // their own, which stay unchanged.
        variable->name = newBoard + QLatin1Char('.') + devicePart(variable->name) + QLatin1Char('.') + lastField(variable->name);
        changed = true;
    }
    if (singleBoardBoardId == oldBoard) {
        singleBoardBoardId = newBoard;
        changed = true;
    }
    return changed;
}

bool VdfData::renameDevice(const QString &board, const QString &oldDevice, const QString &newDevice)
{
    if (newDevice == oldDevice || newDevice.isEmpty())
        return false;
    bool changed = false;
    for (VDFVariable *variable : variableList) {
        if (!variable || boardPart(variable->name) != board || devicePart(variable->name) != oldDevice)
            continue;
        // For board B1, renaming U1 to U9 turns "B1.U1.A1_W" into "B1.U9.A1_W"; a U1 on another
        // board keeps its name.
        variable->name = boardPart(variable->name) + QLatin1Char('.') + newDevice + QLatin1Char('.') + lastField(variable->name);
        changed = true;
    }
    return changed;
}

bool VdfData::removeBoard(const QString &board)
{
    bool changed = false;
    // Runs backwards because takeAt() shifts the later entries down; going forwards would skip the
    // one after each removal.
    for (int i = variableList.size() - 1; i >= 0; --i) {
        VDFVariable *variable = variableList[i];
        if (variable && boardPart(variable->name) == board) {
            // After a parse newVariable still points at the last variable added, so it must be
            // cleared before that variable is deleted.
            if (variable == newVariable)
                newVariable = nullptr;
            delete variableList.takeAt(i);
            changed = true;
        }
    }
    // An empty board selects the variables without a board part. The second test keeps an id that
    // is already empty from being reported as a change.
    if (singleBoardBoardId == board && !singleBoardBoardId.isEmpty()) {
        singleBoardBoardId.clear();
        changed = true;
    }
    return changed;
}

bool VdfData::removeDevice(const QString &board, const QString &device)
{
    bool changed = false;
    for (int i = variableList.size() - 1; i >= 0; --i) {
        VDFVariable *variable = variableList[i];
        // Both parts must match, so a device of the same name on another board stays. The single
        // board id is not touched, even when no variable remains.
        if (variable && boardPart(variable->name) == board && devicePart(variable->name) == device) {
            if (variable == newVariable)
                newVariable = nullptr;
            delete variableList.takeAt(i);
            changed = true;
        }
    }
    return changed;
}
