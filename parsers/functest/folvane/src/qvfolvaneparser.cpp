// The parser object: construction, the command list, symbols, header values and the FOLVANE
// reader and writers.
#include "qvfolvaneparser.h"

#include "filewriting.h"
#include "folvane/istextdevice.h"
#include "lineparsing.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTextStream>

#include <new>

using namespace folvane;

namespace {

// The lookup needs the context "QVFolvaneParser", the source text and the second string to match
// the translation entry, so changing the wording of either string in a call loses its translation.
// The context is passed by hand because these free functions have no tr() of their own.
QString parserTr(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("QVFolvaneParser", text, comment);
}

// The function number of a call name (compared in upper case); 0 for any other name.
quint32 functionIdOf(const QString &name)
{
    // Built once on first use and then shared by all parsers. Keys and lookups both go through
    // asciiUpper, so a call name matches in any mix of ASCII upper and lower case.
    static const QHash<QString, quint32> ids = [] {
        QHash<QString, quint32> table;
        // These are statement keywords, not functions. A line such as WAIT(5) has no unit, fails
        // as a WAIT statement and reaches the function step, where this entry gives it the
        // "illegal function" error instead of letting it pass as a private function.
        for (const char *rejected : {"WAIT", "LOOP", "END_LOOP", "SECTION", "END_SECTION"})
            table.insert(QLatin1String(rejected), FnRejected);
        // The loop also takes in the numbers from 12 to 26 that the enum leaves unnamed;
        // functionDisplayName supplies their names.
        for (quint32 id = 2; id <= 34; ++id)
            table.insert(asciiUpper(functionDisplayName(id)), id);
        return table;
    }();
    return ids.value(asciiUpper(name), FnPrivate);
}

// The kinds ending in OrTemplate also accept the keyword TA or TD in place of a value. Text and
// File are taken as written, while the others must resolve to an unsigned number.
enum class Param { Text, Register, Address, AddressOrTemplate, Data, DataOrTemplate, Length, StartAddress,
                   StopAddress, DontCareMask, ModifyMask, File };

// Used to fill the "invalid parameter value" message. Text and File fall to the default because
// they are not parsed as numbers and so cannot fail there.
QString paramTypeName(Param type)
{
    switch (type) {
    case Param::Register: return parserTr("Register");
    case Param::Address:
    case Param::AddressOrTemplate: return parserTr("Address");
    case Param::Data:
    case Param::DataOrTemplate: return parserTr("Data");
    case Param::Length: return parserTr("Length");
    case Param::StartAddress: return parserTr("StartAddress");
    case Param::StopAddress: return parserTr("StopAddress");
    case Param::DontCareMask: return parserTr("DontCareMask");
    case Param::ModifyMask: return parserTr("ModifyMask");
    default: return QString();
    }
}

// The parameters of a function in order, and how many may be left out at the end.
struct Signature
{
    // RunProgram fills all four places. The constructor copies its list without a bounds check, so
    // a longer signature needs a larger array first.
    Param params[4] = {};
    qsizetype count = 0;
    qsizetype optional = 0;

    Signature(std::initializer_list<Param> list, qsizetype optionalCount = 0) : optional(optionalCount)
    {
        for (Param p : list)
            params[count++] = p;
    }
};

// Must cover every id from 2 to 34 correctly, because parseOneLine takes both the permitted
// parameter count and the meaning of each position from here. An id that no case handles counts as
// a function without parameters.
Signature signatureOf(quint32 id)
{
    using P = Param;
    switch (id) {
    case FnInit: return {{P::Text, P::Text, P::Text}};
    case FnWriteRegister: return {{P::Register, P::Data}};
    case FnReadRegister: return {{P::Register}};
    case FnWritePc:
    case FnSetBreakpoint: return {{P::Address}};
    case FnLoadMemory: return {{P::Address, P::File}};
    case FnSaveMemory: return {{P::Address, P::Length, P::File}};
    case FnRunProgram: return {{P::Address, P::File, P::StartAddress, P::StopAddress}};
    default: break;
    }
    // Memory functions come in groups of four in the order write, read, test, read-modify-write:
    // 11 to 14 for 8 bits, then 16, 32 and 64 bits, and 27 to 30 without a size. For id 17, (17 -
    // 11) % 4 is 2, so it is a test function.
    if (id >= 11 && id <= 30) {
        switch ((id - 11) % 4) {
        case 0: return {{P::AddressOrTemplate, P::DataOrTemplate}};              // WriteMemory
        case 1: return {{P::AddressOrTemplate}};                                 // ReadMemory
        case 2: return {{P::AddressOrTemplate, P::DataOrTemplate, P::DontCareMask}, 1}; // TestMemory
        default: return {{P::Address, P::Data, P::ModifyMask}, 1};              // RdModWrMemory
        }
    }
    return Signature(std::initializer_list<Param>{}); // Close, EnterDebug, ExitDebug, GetDebugID, ReadPC
}

// Leaves out 27 to 30, whose names carry no size; for those the command keeps its default width of
// 64.
bool isSizedMemoryFunction(quint32 id) { return id >= 11 && id <= 26; }
// The ids for which (id - 11) % 4 is 2, so this list must stay in step with the grouping in
// signatureOf.
bool isTestMemoryFunction(quint32 id) { return id == 13 || id == 17 || id == 21 || id == 25 || id == 29; }

} // namespace

// What a read keeps from line to line. A single line (parseLine) reads with a fresh state and
// without structure: no section or loop is tracked.
struct QVFolvaneParser::ReadState
{
    // When set, the checks that need earlier lines are skipped, so a lone END_LOOP or END_SECTION
    // is accepted.
    bool single = false;
    // Counts dropped empty lines too, so the numbers in error messages agree with the file.
    quint32 lineCount = 0;
    quint32 functionCount = 0;
    int section = NoSection;
    // Equals the size of loopFlags between lines: each LOOP that opens raises both, and each
    // END_LOOP that closes one lowers both.
    qint32 loopDepth = 0;
    QList<quint32> loopFlags; // one entry per open loop (none for a loop whose text was rejected: 0)
    bool errors = false;
};

QVFolvaneParser::QVFolvaneParser() = default;

// Frees the commands in the list only. Commands returned by parseLine are not in it and must be
// released through deleteCommand.
QVFolvaneParser::~QVFolvaneParser()
{
    clearCommands();
}

void *QVFolvaneParser::queryInterface(const QString &name)
{
    // The cast matters because the result is a void pointer: the caller turns it back into a
    // QViFolvaneParser pointer, so it must hold the address of exactly that base.
    if (name == QLatin1String("QViFolvaneParser"))
        return static_cast<QViFolvaneParser *>(this);
    return nullptr;
}

void QVFolvaneParser::destroy()
{
    // The object must have been created with new, and nothing may touch it after this call.
    delete this;
}

// The parser owns the listed commands, so every pointer handed out by firstCommand, nextCommand or
// currentCommand is dangling after this. A current position of -1 means that there is none.
void QVFolvaneParser::clearCommands()
{
    for (QVFolvaneCommand *command : std::as_const(m_commands.items))
        delete command;
    m_commands.items.clear();
    m_commands.current = -1;
}

// Leaves the options and the symbols alone, so both survive from one readFolvane to the next.
// clear() resets the options as well, and the symbols go only through clearValueList.
void QVFolvaneParser::clearFields()
{
    m_fileName = QString();
    m_errorText = QString();
    clearCommands();
    m_partIdentifier.setBoard(QString());
    m_partIdentifier.setPart(QString());
    m_core = QString();
    m_zorl = QString();
    m_design = QString();
    m_test = QString();
    m_tap = QString();
    m_boardCount = 0;
    m_dataSize = 64;
    m_addressSize = 64;
}

void QVFolvaneParser::append(QVFolvaneCommand *command)
{
    m_commands.items.append(command);
}

void QVFolvaneParser::clear()
{
    clearFields();
    m_options = 0;
}

void QVFolvaneParser::setOption(quint32 option, bool on)
{
    m_options = on ? (m_options | option) : (m_options & ~option);
}

void QVFolvaneParser::setErrorShowsFile(bool on) { setOption(ErrorShowsFile, on); }
void QVFolvaneParser::setErrorShowsLine(bool on) { setOption(ErrorShowsLine, on); }
void QVFolvaneParser::setKeepEmptyLines(bool on) { setOption(KeepEmptyLines, on); }

QViFolvaneCommand *QVFolvaneParser::firstCommand()
{
    if (m_commands.items.isEmpty()) {
        m_commands.current = -1;
        return nullptr;
    }
    m_commands.current = 0;
    return m_commands.items.first();
}

// Once the end is passed the position is lost: further calls return null until firstCommand or a
// successful findCommand sets it again.
QViFolvaneCommand *QVFolvaneParser::nextCommand()
{
    if (m_commands.current < 0)
        return nullptr;
    if (m_commands.current + 1 >= m_commands.items.size()) {
        m_commands.current = -1;
        return nullptr;
    }
    return m_commands.items.at(++m_commands.current);
}

QViFolvaneCommand *QVFolvaneParser::currentCommand()
{
    return m_commands.current < 0 ? nullptr : m_commands.items.at(m_commands.current);
}

// Because it moves the shared position, calling it during a firstCommand/nextCommand walk makes
// the walk continue from the command found, or end if there was no match.
qint32 QVFolvaneParser::findCommand(QViFolvaneCommand *command)
{
    // As a pointer list does: the position found becomes current, none when not found.
    m_commands.current = -1;
    for (qsizetype i = 0; i < m_commands.items.size(); ++i) {
        if (static_cast<QViFolvaneCommand *>(m_commands.items.at(i)) == command) {
            m_commands.current = i;
            return qint32(i);
        }
    }
    return -1;
}

// Tells only about failures of the whole file, such as one that cannot be opened. Faulty lines do
// not set this text; they show up in the error flag of the read and in the commands themselves.
bool QVFolvaneParser::hasError() { return !m_errorText.isEmpty(); }
const QString &QVFolvaneParser::errorText() { return m_errorText; }
const QString &QVFolvaneParser::fileName() { return m_fileName; }

quint32 QVFolvaneParser::maxDisplayNameLength()
{
    quint32 longest = 0;
    for (QVFolvaneCommand *command : std::as_const(m_commands.items))
        longest = qMax(longest, static_cast<QViFolvaneCommand *>(command)->displayNameLength());
    return longest;
}

// Goes through the list directly, so unlike a walk with nextCommand it leaves the current position
// as it was.
bool QVFolvaneParser::hasSections()
{
    for (QVFolvaneCommand *command : std::as_const(m_commands.items)) {
        if (static_cast<QViFolvaneCommand *>(command)->inSection())
            return true;
    }
    return false;
}

void QVFolvaneParser::clearValueList()
{
    m_symbols.clear();
    m_firstSymbol.clear();
}

void QVFolvaneParser::addSymbol(const QString &name, const QString &value)
{
    m_symbols.append(QVFolvaneSymbol{name, value});
    // The first definition of a name wins. After adding A = 1 and then A = 2, both stay in
    // m_symbols but the index still points at the first, so symbolValue gives 1.
    if (!m_firstSymbol.contains(name))
        m_firstSymbol.insert(name, m_symbols.size() - 1);
}

// Names must match exactly, including case. The pointer refers to an element of m_symbols, so use
// it before the next addSymbol or clearValueList.
const QString *QVFolvaneParser::symbolValue(const QString &name) const
{
    const auto it = m_firstSymbol.constFind(name);
    return it == m_firstSymbol.constEnd() ? nullptr : &m_symbols.at(*it).value;
}

void QVFolvaneParser::setInitValues(const QString &core, const QString &board, const QString &device)
{
    m_core = core;
    m_partIdentifier.setBoard(board);
    m_partIdentifier.setPart(device);
}

QString QVFolvaneParser::core() { return m_core; }
QString QVFolvaneParser::board() { return m_partIdentifier.getBoard(); }
QString QVFolvaneParser::device() { return m_partIdentifier.getPart(); }
QString QVFolvaneParser::zorl() { return m_zorl; }
QString QVFolvaneParser::design() { return m_design; }
QString QVFolvaneParser::test() { return m_test; }
QString QVFolvaneParser::tap() { return m_tap; }
quint32 QVFolvaneParser::boardCount() { return m_boardCount; }
quint32 QVFolvaneParser::dataSize() { return m_dataSize; }
quint32 QVFolvaneParser::addressSize() { return m_addressSize; }

// Meant for commands from parseLine. A command that is still in the list must not be passed,
// because the list would keep the pointer and clearCommands would delete it a second time.
void QVFolvaneParser::deleteCommand(QViFolvaneCommand *&command)
{
    if (!command)
        return;
    delete static_cast<QVFolvaneCommand *>(command);
    command = nullptr;
}

// The command is not added to the list and belongs to the caller. The result is null for an empty
// line unless KeepEmptyLines is set. An Init call read this way still changes the core, board and
// device of the parser.
QViFolvaneCommand *QVFolvaneParser::parseLine(const QString &line)
{
    ReadState state;
    state.single = true;
    return parseOneLine(line, &state);
}

// One line: the command it makes, or null for a dropped empty line (or when none can be made).
QVFolvaneCommand *QVFolvaneParser::parseOneLine(const QString &rawLine, ReadState *st)
{
    QVFolvaneCommand *cmd = new (std::nothrow) QVFolvaneCommand(this);
    if (!cmd) {
        st->errors = true;
        return nullptr;
    }
    const QString s = rawLine.trimmed();
    // The text and the line number are filled before any check, because setError may put the line
    // number into its message.
    cmd->m_line = s;
    cmd->m_lineNumber = ++st->lineCount;
    const bool single = st->single;
    // Taken before the statement changes the state, so an END_SECTION line still carries the bit
    // of the section it closes.
    const quint32 sectionFlag = single ? 0 : sectionBit(st->section);
    const qint32 depth = single ? 0 : st->loopDepth;

    // Marks the command and also the whole read, which is how parseStream learns of a bad line
    // without looking at the commands.
    auto fail = [&](const QString &message) {
        cmd->setError(message);
        st->errors = true;
    };
    auto place = [&](quint32 section, qint32 loopDepth) {
        cmd->m_paramFlags |= section;
        cmd->m_loopDepth = loopDepth;
    };
    // The rest of the line after a statement: empty, or a comment that the command keeps.
    auto trailingPasses = [&](qsizetype from) {
        // The comment is kept together with its leading '#' or '!'. Any other text turns the whole
        // statement into an error, even if the part before it was valid.
        const QString rest = s.mid(from).trimmed();
        if (rest.isEmpty())
            return true;
        if (rest.startsWith(QLatin1Char('#')) || rest.startsWith(QLatin1Char('!'))) {
            cmd->m_comment = rest;
            return true;
        }
        fail(parserTr("invalid comment %1, '#' or '!' expected", "%1 = Invalid Comment").arg(rest));
        return false;
    };

    if (s.isEmpty()) {
        if (!(m_options & KeepEmptyLines)) {
            delete cmd;
            return nullptr;
        }
        place(sectionFlag, depth);
        cmd->m_kind = KindComment;
        return cmd;
    }
    if (s.startsWith(QLatin1Char('#')) || s.startsWith(QLatin1Char('!'))) {
        place(sectionFlag, depth);
        cmd->m_comment = s;
        cmd->m_kind = KindComment;
        return cmd;
    }

    qsizetype pos = 0;
    if (matchKeyword(s, pos, QLatin1StringView("END_SECTION"))) {
        place(sectionFlag, depth);
        if (!single && st->section == NoSection) {
            fail(parserTr("END_SECTION encountered without a previous SECTION specification"));
        } else if (!single && st->loopDepth > 0) {
            fail(parserTr("END_SECTION encountered within a LOOP"));
            // The section is closed despite the error, so that a later SECTION is not reported as
            // nested too. The loop stays open, and its END_LOOP still finds its match.
            st->section = NoSection;
        } else {
            // The kind must be set before trailingPasses runs: bad trailing text replaces it with
            // the error kind, and setting it afterwards would wipe that out.
            cmd->m_kind = KindEndSection;
            st->section = NoSection;
            trailingPasses(pos);
        }
        return cmd;
    }

    // Each attempt starts again at 0, since a keyword may have matched and moved pos before the
    // rest of the statement failed. A line SECTION with no known name behind it takes this path
    // and ends as an invalid command.
    pos = 0;
    if (matchKeyword(s, pos, QLatin1StringView("SECTION"))) {
        int section = NoSection;
        if (matchKeyword(s, pos, QLatin1StringView("INIT")))
            section = Init;
        else if (matchKeyword(s, pos, QLatin1StringView("FINAL")))
            section = Final;
        if (section != NoSection) {
            place(single ? 0 : sectionBit(section), depth);
            if (!single && st->section != NoSection) {
                fail(parserTr("SECTION encountered within another SECTION"));
            } else if (!single && st->loopDepth > 0) {
                fail(parserTr("SECTION encountered within a LOOP"));
            } else {
                cmd->m_kind = KindSection;
                trailingPasses(pos);
            }
            // Done even when the SECTION was rejected, so that the lines after it count as part of
            // the new section and its END_SECTION is not reported as unmatched.
            if (!single)
                st->section = section;
            return cmd;
        }
    }

    pos = 0;
    if (matchKeyword(s, pos, QLatin1StringView("END_LOOP"))) {
        place(sectionFlag, depth);
        if (!single && st->loopDepth == 0) {
            fail(parserTr("END_LOOP encountered without a previous LOOP specification"));
        } else {
            // The loop is closed before the trailing text is checked, so a bad comment spoils this
            // line but not the nesting. The depth was placed before the decrease: an outermost
            // LOOP, its body and its END_LOOP all get depth 1.
            if (!single) {
                // Hands the flags of the matching LOOP to its END_LOOP, so the closing command
                // also tells whether the loop was endless, counted or timed and what stops it. The
                // count or time itself is not passed on.
                if (!st->loopFlags.isEmpty())
                    cmd->m_paramFlags |= st->loopFlags.takeLast();
                --st->loopDepth;
            }
            if (trailingPasses(pos))
                cmd->m_kind = KindEndLoop;
        }
        return cmd;
    }

    pos = 0;
    if (matchKeyword(s, pos, QLatin1StringView("LOOP"))) {
        // A plain LOOP is endless; a count or a timeout replaces this. LOOP 5 STOP ERROR ends with
        // CountedLoop and StopOnError, number 5 and unit 0.
        quint32 loopFlags = EndlessLoop;
        quint32 number = 0;
        quint32 unit = 0;
        bool isLoop = true;
        qsizetype at = pos;
        qsizetype probe = at;
        quint32 value = 0;
        quint32 timeUnit = 0;
        if (matchKeyword(s, probe, QLatin1StringView("TIMEOUT")) && matchDecimal(s, probe, value)
            && matchUnit(s, probe, timeUnit)) {
            loopFlags = TimeoutLoop;
            number = value;
            unit = timeUnit;
            at = probe;
        } else {
            // Drops a half-matched TIMEOUT. For LOOP TIMEOUT 10 with no unit, the position returns
            // to just after LOOP, no count is found there, and the text TIMEOUT 10 is then
            // reported as an invalid comment.
            probe = at;
            if (matchDecimal(s, probe, value)) {
                loopFlags = CountedLoop;
                number = value;
                at = probe;
            }
        }
        probe = at;
        if (matchKeyword(s, probe, QLatin1StringView("STOP"))) {
            if (matchKeyword(s, probe, QLatin1StringView("ERROR")))
                loopFlags |= StopOnError;
            else if (matchKeyword(s, probe, QLatin1StringView("NOERROR")))
                loopFlags |= StopOnNoError;
            else
                isLoop = false; // falls through to the later kinds
            at = probe;
        }
        if (isLoop) {
            if (!single)
                ++st->loopDepth;
            place(sectionFlag, single ? 0 : st->loopDepth);
            if (trailingPasses(at)) {
                cmd->m_kind = KindLoop;
                cmd->m_paramFlags |= loopFlags;
                cmd->m_number = number;
                cmd->m_unit = unit;
                // Stores all flags of the command, including its section bit, so END_LOOP receives
                // that bit as well as its own.
                if (!single)
                    st->loopFlags.append(cmd->m_paramFlags);
            } else if (!single) {
                // The loop is open all the same; its END_LOOP takes this empty entry.
                st->loopFlags.append(0);
            }
            return cmd;
        }
    }

    pos = 0;
    // Needs both a number and a unit. If one is missing the line is not rejected here but goes on
    // to the function step, which reports it.
    if (matchKeyword(s, pos, QLatin1StringView("WAIT"))) {
        quint32 value = 0;
        quint32 unit = 0;
        if (matchDecimal(s, pos, value) && matchUnit(s, pos, unit)) {
            place(sectionFlag, depth);
            if (trailingPasses(pos)) {
                cmd->m_kind = KindWait;
                cmd->m_paramFlags |= HasWaitTime;
                cmd->m_number = value;
                cmd->m_unit = unit;
            }
            return cmd;
        }
    }

    const qsizetype open = s.indexOf(QLatin1Char('('));
    qsizetype close = -1;
    if (open >= 0) {
        bool quoted = false;
        // Finds the closing parenthesis outside quotes. In F("a)b") the one at index 4 is quoted
        // and skipped, and close becomes 7. An unquoted '#' or '!' ends the search, because a
        // comment starts there and a parenthesis inside it must not count.
        for (qsizetype i = open + 1; i < s.size(); ++i) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (!quoted) {
                if (c == QLatin1Char(')')) {
                    close = i;
                    break;
                }
                if (c == QLatin1Char('#') || c == QLatin1Char('!'))
                    break;
            }
        }
    }
    if (close < 0) {
        place(sectionFlag, depth);
        fail(parserTr("invalid command '%1'", "%1 = Invalid Command").arg(s));
        return cmd;
    }

    // Counted as soon as the parentheses are found, so a call rejected by a later check still uses
    // up a number, while an invalid command without them does not.
    cmd->m_functionNumber = ++st->functionCount;
    place(sectionFlag, depth);
    if (!trailingPasses(close + 1))
        return cmd;
    cmd->m_kind = KindFunction;

    const QString name = s.left(open).trimmed();
    const quint32 id = functionIdOf(name);
    cmd->m_functionId = id;
    // Only an unknown name is kept as text; a known function is identified by its number alone.
    if (id == FnPrivate)
        cmd->m_name = name;
    if (isSizedMemoryFunction(id)) {
        static const quint32 widths[] = {8, 16, 32, 64};
        // Integer division picks the group of four: id 17 gives (17 - 11) / 4 = 1 and so 16 bits.
        cmd->m_dataWidth = widths[(id - 11) / 4];
        cmd->m_dataWidthText = QString::number(cmd->m_dataWidth);
    }
    const QStringList params = splitParameters(QStringView(s).mid(open + 1, close - open - 1));
    const QString given = QString::number(params.size());

    // For errors found once the line is known to be a call. The fields filled so far are undone by
    // resetFunction, so a failed call does not look like a function with half its parameters.
    auto callFails = [&](const QString &message) {
        fail(message);
        cmd->resetFunction();
        return cmd;
    };

    if (id == FnRejected)
        return callFails(parserTr("illegal function '%1'", "%1 = Ilegal Function").arg(name));
    if (id == FnPrivate) {
        if (!params.isEmpty())
            return callFails(parserTr("private function '%1' with parameters is not supported", "%1 = Private Function").arg(name));
        return cmd;
    }

    const int section = single ? NoSection : st->section;
    // Inside a loop the test functions are accepted in these sections too; only a call outside any
    // loop is refused.
    if (isTestMemoryFunction(id) && (section == Init || section == Final) && st->loopDepth == 0) {
        return callFails(parserTr("function '%1' not allowed in %2 section", "%1 = Function Name, %2 = Section Name")
                             .arg(name, sectionName(section)));
    }

    const Signature signature = signatureOf(id);
    const qsizetype most = signature.count;
    // For a test function most is 3 and optional is 1, so 2 or 3 parameters pass and the message
    // names both numbers. Passing this check also keeps the index into signature.params within the
    // filled part.
    const qsizetype least = most - signature.optional;
    if (params.size() < least || params.size() > most) {
        if (least == most) {
            return callFails(parserTr("function '%1' takes %2 parameters (%3 given)",
                                "%1 = Function Name, %2 = #Parameters Required, %3 = #Parameters Given")
                                 .arg(name, QString::number(most), given));
        }
        return callFails(parserTr("function '%1' takes %2 or %3 parameters (%4 given)",
                            "%1 = Function Name, %2 and %3 = #Parameters Required, %4 = #Parameters Given")
                             .arg(name, QString::number(least), QString::number(most), given));
    }

    const bool templatesAllowed = section == WrCycle || section == RdCycle;
    auto templateRefused = [&](const char *keyword) {
        return parserTr("function '%1' has template parameter %2 that is not allowed in %3 section",
                  "%1 = Function Name, %2 = Template Keyword, %3 = Section Name")
            .arg(name, QLatin1String(keyword), cmd->sectionNameOfLine());
    };

    QStringList texts;
    qsizetype index = 0;
    for (; index < params.size(); ++index) {
        const Param type = signature.params[index];
        const QString &param = params.at(index);
        if (type == Param::Text) {
            texts.append(param);
            continue;
        }
        if (type == Param::File) {
            cmd->m_fileName = param;
            cmd->m_paramFlags |= HasFileName;
            continue;
        }
        if (type == Param::AddressOrTemplate && param.compare(QLatin1String("TA"), Qt::CaseInsensitive) == 0) {
            if (!templatesAllowed)
                return callFails(templateRefused("TA"));
            cmd->m_kind |= KindTemplateAddress;
            cmd->m_paramFlags |= HasAddress;
            continue;
        }
        if (type == Param::DataOrTemplate && param.compare(QLatin1String("TD"), Qt::CaseInsensitive) == 0) {
            if (!templatesAllowed)
                return callFails(templateRefused("TD"));
            cmd->m_kind |= KindTemplateData;
            cmd->m_paramFlags |= HasData;
            continue;
        }
        // A symbol is replaced once; its value is parsed as a number and not looked up again. Text
        // and File parameters were handled above and take no symbols. The error message shows the
        // parameter as written, not the symbol's value.
        const QString *symbol = symbolValue(param);
        quint64 value = 0;
        if (!parseUnsigned64(symbol ? *symbol : param, value)) {
            return callFails(parserTr("invalid parameter value (%1 = '%2')", "%1 = Parameter Type, %2 = Incorrect Value")
                                 .arg(paramTypeName(type), param));
        }
        // Several kinds share a field: m_data holds data, a length or a start address, and m_mask
        // a stop address or either mask. The flag tells which one it is. This works because no
        // signature has two parameters for the same field, which a new signature must respect.
        switch (type) {
        case Param::Register:
            cmd->m_number = quint32(value);
            cmd->m_paramFlags |= HasRegister;
            break;
        case Param::Address:
        case Param::AddressOrTemplate:
            cmd->m_address = value;
            cmd->m_paramFlags |= HasAddress;
            break;
        case Param::Data:
        case Param::DataOrTemplate:
            cmd->m_data = value;
            cmd->m_paramFlags |= HasData;
            break;
        case Param::Length:
            cmd->m_data = value;
            cmd->m_paramFlags |= HasLength;
            break;
        case Param::StartAddress:
            cmd->m_data = value;
            cmd->m_paramFlags |= HasStartAddress;
            break;
        case Param::StopAddress:
            cmd->m_mask = value;
            cmd->m_paramFlags |= HasStopAddress;
            break;
        case Param::DontCareMask:
            cmd->m_mask = value;
            cmd->m_paramFlags |= HasDontCareMask;
            break;
        case Param::ModifyMask:
            cmd->m_mask = value;
            cmd->m_paramFlags |= HasModifyMask;
            break;
        default:
            break;
        }
    }
    // Reached only if every check passed, so a faulty Init leaves the earlier values in place. The
    // parameters go to core, board and device in that order, and a later Init overrides an earlier
    // one.
    if (id == FnInit)
        setInitValues(texts.value(0), texts.value(1), texts.value(2));
    return cmd;
}

// Appends to the list without clearing it and returns the number of commands added, error commands
// included and dropped empty lines not. The error pointer may be null.
quint32 QVFolvaneParser::parseStream(QTextStream *stream, bool *error)
{
    if (error)
        *error = false;
    if (!stream || stream->atEnd())
        return 0;
    ReadState state;
    quint32 count = 0;
    QString line;
    while (stream->readLineInto(&line)) {
        if (QVFolvaneCommand *command = parseOneLine(line, &state)) {
            append(command);
            ++count;
        }
    }
    // What is still open at the end gets an error command numbered past the last line.
    quint32 nextLine = state.lineCount + 1;
    // With 10 lines read and both a section and a loop left open, the two errors get the numbers
    // 11 and 12. Several open loops give a single error.
    auto closingError = [&](const QString &message) {
        state.errors = true;
        QVFolvaneCommand *command = new (std::nothrow) QVFolvaneCommand(this);
        if (!command)
            return;
        // Set before setError, which may build the line number into the message.
        command->m_lineNumber = nextLine++;
        command->setError(message);
        append(command);
        ++count;
    };
    if (state.section != NoSection)
        closingError(parserTr("each SECTION must be closed by an END_SECTION specification"));
    if (state.loopDepth > 0)
        closingError(parserTr("each LOOP must be closed by an END_LOOP specification"));
    if (error)
        *error = state.errors;
    return count;
}

bool QVFolvaneParser::isTextFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return isTextDevice(&file);
}

quint32 QVFolvaneParser::readFolvane(const QString &fileName, bool *error)
{
    clearFields();
    // Must follow clearFields, which empties it, and come before parsing, because the error
    // messages of the lines may include the file name.
    m_fileName = fileName;
    auto fails = [&](const QString &text) {
        m_errorText = text;
        if (error)
            *error = true;
        return 0u;
    };
    if (fileName.isEmpty())
        return fails(parserTr("No FOLVANE file name specified"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fails(parserTr("Unable to open FOLVANE file '%1'", "%1 = strFileName").arg(fileName));
    // The check and the stream below use the same open file, so isTextDevice has to leave it at
    // the beginning or the first lines would be missed.
    if (!isTextDevice(&file))
        return fails(parserTr("File '%1' is not a FOLVANE file", "%1 = strFileName").arg(fileName));
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    return parseStream(&stream, error);
}

quint32 QVFolvaneParser::parseFile(const QString &fileName, bool *error)
{
    // Tested before the text check, so a file that both would accept goes to readImxUBoot.
    if (isImxUBootFile(fileName))
        return readImxUBoot(fileName, error);
    // isTextFile gives only a yes or no, so the cause is worked out here: no name, a file that
    // opens but has an unknown type, or one that does not open.
    if (!isTextFile(fileName)) {
        if (fileName.isEmpty()) {
            m_errorText = parserTr("No file name specified");
        } else {
            QFile file(fileName);
            if (file.open(QIODevice::ReadOnly))
                m_errorText = parserTr("Cannot parse file '%1': unknown type", "%1 = strFileName").arg(fileName);
            else
                m_errorText = parserTr("Unable to open file '%1'", "%1 = strFileName").arg(fileName);
        }
        if (error)
            *error = true;
        return 0;
    }
    return readFolvane(fileName, error);
}

bool QVFolvaneParser::writeText(const QString &fileName, bool asRead, bool hex, bool withComment, int nameWidth,
                                int addressWidth, int dataWidth)
{
    TextFileWriter writer;
    if (!writer.open(fileName))
        return false;
    // Walk the list through the interface, so the current position ends past the last command.
    for (QViFolvaneCommand *command = firstCommand(); command; command = nextCommand()) {
        const QString text = asRead ? command->line() : command->text(hex, withComment, nameWidth, addressWidth, dataWidth);
        writer.write(text.toLatin1());
        writer.write("\n");
        if (command->hasErrorText()) {
            // The message follows its command on a line starting with '#', so reading the written
            // file again takes it as a comment.
            writer.write("# ---> ");
            writer.write(command->errorText().toLatin1());
            writer.write("\n");
        }
    }
    return writer.close();
}

bool QVFolvaneParser::writeFolvane(const QString &fileName, bool hex, bool withComment, int nameWidth,
                                   int addressWidth, int dataWidth)
{
    return writeText(fileName, false, hex, withComment, nameWidth, addressWidth, dataWidth);
}

// The width and format arguments are placeholders, since writeText uses them only when asRead is
// false. Empty lines come back only if KeepEmptyLines was set when the file was read, because
// otherwise they made no command.
bool QVFolvaneParser::writeFolvaneAsRead(const QString &fileName)
{
    return writeText(fileName, true, false, false, 0, -1, -1);
}
