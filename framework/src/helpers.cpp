/*
 * Answers small questions for plug-in code: how versions compare, which mode the project and the
 * user are in, which application is current and how a word goes on a command line. Host services
 * are looked up afresh on each call and released before it returns; when one is not available, the
 * function falls back to a default or does nothing. Version texts are compared as one 64-bit
 * number, and the quoting helpers share the refusal of double quotes, which appendCommandWord
 * reports to the user.
 */
#include "qvframework/qvhelpers.h"

#include "qvframework/qviapplication.h"
#include "qvframework/qvihost.h"
#include "qvframework/qvplugin.h"

#include <qvplatform/process.h>
#include <qvprompter/prompter.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVector>

namespace {

// A field of a version text: decimal digits only, fitting 64 bits; anything else is 0.
quint64 versionField(QStringView field)
{
    if (field.isEmpty())
        return 0;
    quint64 value = 0;
    for (const QChar c : field) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        const quint64 digit = static_cast<quint64>(c.unicode() - '0');
        // Tested before multiplying, because unsigned arithmetic would wrap silently. With value
        // 1844674407370955161 a digit 5 still fits, as the limit is that same number; a digit 6
        // lowers the limit by one and the field becomes 0.
        if (value > (~quint64(0) - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

QString mainValue(const QString& key, bool projectValue, bool* found)
{
    QVService<QViMain> main;
    *found = static_cast<bool>(main);
    if (!main)
        return QString();
    return projectValue ? main->projectValue(key) : main->value(key);
}

// The comparison is exact and case-sensitive; without QViMain the answer is false, whatever value
// is wanted.
bool projectValueIs(const char* key, const char* wanted)
{
    bool found = false;
    const QString v = mainValue(QString::fromLatin1(key), true, &found);
    return found && v == QLatin1String(wanted);
}

// Runs f(record) on the current application; nothing without the database or a current record.
template <class F>
void withCurrentApplication(F f)
{
    QVService<QViDatabase> database;
    if (!database)
        return;
    // Declared after database, so an early return or an exception also drops the record while the
    // service is still held.
    QVHeld<QViApplication> record;
    if (database->application(QString(), 0, record.out()) != QVInterface::QViResultOk || !record)
        return;
    f(record.get());
    record.reset(); // the record before the database
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char(' ');
}

} // namespace

quint64 versionStringToNumber(const QString& text)
{
    const QList<QStringView> fields = QStringView(text).split(QLatin1Char('.'), Qt::KeepEmptyParts);
    quint64 f[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 5 && i < fields.size(); ++i)
        f[i] = versionField(fields[i]);
    // An empty text splits into one empty field, which reads as 0 like a missing one.
    return (f[0] << 32) + f[1] * 0x1000000u + f[2] * 0x10000u + f[3] * 0x100u + f[4];
}

int compareVersionNumbers(quint32 firstLow, quint32 firstHigh, quint32 secondLow, quint32 secondHigh)
{
    if (firstLow == secondLow && firstHigh == secondHigh)
        return 0;
    // The high halves decide first; the low halves count only when those are equal.
    if (firstHigh < secondHigh || (firstHigh == secondHigh && firstLow < secondLow))
        return -1;
    return 1;
}

int compareVersionNumbers(quint64 first, quint64 second)
{
    return compareVersionNumbers(static_cast<quint32>(first), static_cast<quint32>(first >> 32),
                                 static_cast<quint32>(second), static_cast<quint32>(second >> 32));
}

int compareVersion(const QString& text, quint64 number)
{
    return compareVersionNumbers(versionStringToNumber(text), number);
}

int compareVersion(const QVProjectVersion& version, quint64 number)
{
    return compareVersion(version.text(), number);
}

bool projectUsesShortNames(const QString& projectVersion)
{
    static const quint64 shortNamesFrom = versionStringToNumber(QStringLiteral("2.0.0.0.0"));
    // The starting version itself counts as short. An empty project version reads as 0 and
    // therefore gives false.
    const int c = compareVersion(projectVersion, shortNamesFrom);
    return c == 0 || c == 1;
}

bool projectUsesShortNames(const QVProjectVersion& projectVersion)
{
    return projectUsesShortNames(projectVersion.text());
}

QString versionText4(const QString& text)
{
    if (text.isEmpty())
        return QString(); // splitting "" gives no field worth a version
    const QStringList f = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    switch (f.size()) {
    case 1:
        return QStringLiteral("%1.0.0.0").arg(f[0]);
    case 2:
        return QStringLiteral("%1.%2.0.0").arg(f[0], f[1]);
    case 3:
        return QStringLiteral("%1.%2.%3.0").arg(f[0], f[1], f[2]);
    default:
        return QStringLiteral("%1.%2.%3.%4").arg(f[0], f[1], f[2], f[3]);
    }
}

QString versionText4(const QVProjectVersion& version)
{
    return versionText4(version.text());
}

// No host service or an empty privilege counts as developer, while isOperator needs the explicit
// value. Both are false for any other privilege, so neither is the negation of the other.
bool isDeveloper()
{
    bool found = false;
    const QString v = mainValue(QStringLiteral("UserPrivilege"), false, &found);
    return !found || v.isEmpty() || v == QLatin1String("Developer");
}

bool isOperator()
{
    bool found = false;
    const QString v = mainValue(QStringLiteral("UserPrivilege"), false, &found);
    return found && v == QLatin1String("Operator");
}

bool isProductionLoad()
{
    return projectValueIs("ProjectLoadType", "Production");
}

bool isProductionSave()
{
    return projectValueIs("ProjectSaveType", "Production");
}

bool isSaveAsFromArchiverOld()
{
    return projectValueIs("SaveAsFromArchiver", "old");
}

bool isSaveAsFromArchiverNew()
{
    return projectValueIs("SaveAsFromArchiver", "new");
}

bool isLoadFromArchiverOld()
{
    return projectValueIs("LoadFromArchiver", "old");
}

int hostEdition()
{
    QVService<QViMainEx> mainEx;
    return mainEx ? mainEx->edition() : 0;
}

void runCurrentApplication(QViAppExec* self)
{
    if (!self)
        return;
    withCurrentApplication([self](QViApplication* record) {
        self->execute(record->getApplicationId(), record->getTestConfigId(), true, false);
    });
}

void runCurrentInfrastructure(QViAppExec* self)
{
    if (!self)
        return;
    // Differs from runCurrentApplication only in the last argument, which selects the
    // infrastructure run.
    withCurrentApplication([self](QViApplication* record) {
        self->execute(record->getApplicationId(), record->getTestConfigId(), true, true);
    });
}

void generateCurrentInfrastructure(QViAppGen* self)
{
    if (!self)
        return;
    withCurrentApplication([self](QViApplication* record) { self->generateInfrastructure(record->getApplicationId()); });
}

void generateCurrentApplication(QViAppGen* self)
{
    if (!self)
        return;
    withCurrentApplication([self](QViApplication* record) { self->generateApplication(record->getApplicationId()); });
}

void logToHost(const QString& page, const QString& text)
{
    QVService<QViMainLogview> log;
    if (log)
        log->write(page, text);
}

// The 4 applies only without an instrument. For index 2 the property "MaxTaps.2" is read, and a
// text that is not a number gives 0.
int instrumentMaxTaps(QViInstrument* instrument, int index)
{
    if (!instrument)
        return 4;
    return instrument->property(QStringLiteral("MaxTaps.") + QString::number(index)).toInt(nullptr, 10);
}

void resolveInstrumentName(QString& text)
{
    QVService<QViInstrumentManip> manip;
    if (!manip)
        return;
    // Only the part before the first " [" is looked up: "Probe A [2]" is resolved as "Probe A".
    // Without the service the text keeps its bracket.
    const int bracket = text.indexOf(QLatin1String(" ["));
    text = manip->resolveName(bracket < 0 ? text : text.left(bracket));
}

QStringList splitCommandLine(const QString& text)
{
    QStringList words;
    for (const std::string& word : qvp::splitCommandLine(text.toStdString()))
        words.append(QString::fromStdString(word));
    return words;
}

bool isPlainJobText(const QString& text)
{
    // Matches an assignment at the start of the text only: "A=1" and "A =1" are refused, "run A=1"
    // passes. Later lines need no pattern, since a text with a line break is refused anyway.
    static const QRegularExpression assignment(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*\\s*="));
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !assignment.match(text).hasMatch();
}

QString jobTextRefusedText(const QString& text)
{
    return QStringLiteral("The operation '%1' would set variables of the job's environment; the job is not started.")
        .arg(text);
}

bool commandWordRefused(const QString& word)
{
    return word.contains(QLatin1Char('"')) || word.startsWith(QLatin1Char('-'));
}

// A null result means refused, which callers must tell apart from an empty word: that one comes
// back as a pair of quotes, so that it still counts as an argument. A word with a blank, tab or
// line break is quoted, others return unchanged.
QString quoteCommandWord(const QString& text)
{
    if (text.contains(QLatin1Char('"')))
        return QString();
    bool plain = !text.isEmpty();
    for (const QChar c : text)
        plain = plain && !isSeparator(c);
    return plain ? text : QLatin1Char('"') + text + QLatin1Char('"');
}

QString commandWordRefusedText(const QString& word)
{
    // A word with both defects, such as -a"b, gets the double quote message.
    if (!word.contains(QLatin1Char('"')) && word.startsWith(QLatin1Char('-')))
        return QCoreApplication::translate("QVApp", "The name '%1' begins with '-' and would be read as an option on a "
                                                    "command line; it cannot be passed on one.")
            .arg(word);
    return QCoreApplication::translate("QVApp",
                                       "The name '%1' contains a double quote and cannot be passed on a command line.")
        .arg(word);
}

// Stricter than quoteCommandWord, since blanks are refused instead of quoted. isSpace also covers
// blanks that isSeparator does not know, such as the no-break space. An empty value passes.
bool isPlainCommandValue(const QString& value)
{
    for (const QChar c : value)
        if (c == QLatin1Char('"') || c.isSpace())
            return false;
    return true;
}

// An empty instrument name is enough, whatever the flags; "Preferred" counts only while no flags
// are set.
bool isNewApplicationSettings(const QString& instrumentName, const QString& flags)
{
    return instrumentName.isEmpty() || (instrumentName == QLatin1String("Preferred") && flags.isEmpty());
}

QString commandValueRefusedText(const QString& value)
{
    return QCoreApplication::translate("QVApp", "The value '%1' contains a double quote or a blank and cannot be "
                                                "passed on a command line.")
        .arg(value);
}

// On refusal the user has been warned and commandText is unchanged. Only a double quote is
// refused, so options beginning with '-' can be appended too. Appending a b to run gives run "a
// b".
bool appendCommandWord(QString& commandText, const QString& word, const QString& caption)
{
    const QString quoted = quoteCommandWord(word);
    if (quoted.isNull()) {
        QVPrompter::warning(nullptr, caption, commandWordRefusedText(word));
        return false;
    }
    if (!commandText.isEmpty())
        commandText += QLatin1Char(' ');
    commandText += quoted;
    return true;
}

int failingTapList(int exitCode, QString& text)
{
    int count = 0;
    for (int n = 1; n <= 4; ++n) {
        // Bits 4 to 7 of the exit code stand for TAPs 1 to 4. Exit code 80 is 16 + 64, so "1+3" is
        // appended and 2 returned; exit code 1 appends nothing and returns 0. Text already in the
        // parameter is kept, and the first number follows it without a '+'.
        if (exitCode & (1 << (n + 3))) {
            if (count > 0)
                text += QLatin1Char('+');
            text += QString::number(n);
            ++count;
        }
    }
    return count;
}
