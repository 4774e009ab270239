#include "delvikparser.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QObject>

#include <sys/stat.h>

namespace delvik {

namespace {

// The file being read, closed on every way out of the driver.
class ReadFile
{
public:
    explicit ReadFile(const QString &fileName)
    {
        m_file = std::fopen(QFile::encodeName(fileName).constData(), "r");
        struct stat info;
        if (m_file && (fstat(fileno(m_file), &info) != 0 || S_ISDIR(info.st_mode)))
            close(); // a folder opens, but it is no file to read
    }
    ReadFile(const ReadFile &) = delete;
    ReadFile &operator=(const ReadFile &) = delete;
    ~ReadFile() { close(); }

    FILE *handle() const { return m_file; }
    void close()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }

private:
    FILE *m_file = nullptr;
};

} // namespace

QString unableToOpen(const QString &fileName)
{
    return QObject::tr("Unable to open file '%1'", "%1 = strFileName").arg(fileName);
}

QString unableToParse(const QString &fileName)
{
    return QObject::tr("Unable to parse file '%1'", "%1 = strFileName").arg(fileName);
}

QString totalErrors(int count)
{
    return QObject::tr("Total Errors %1", "%1 = iCount").arg(count);
}

bool runParse(QString &storedFileName, QStringList &messages, const QString &fileName, const GrammarRun &grammar,
              const std::function<void()> &checks)
{
    messages.clear();
    storedFileName = fileName;

    ReadFile file(fileName);
    if (!file.handle()) {
        messages.append(unableToOpen(fileName));
        return false;
    }

    // Nothing thrown while reading leaves the parse: a failure ends it with its message.
    try {
        const QVGrammarOutcome outcome = grammar(file.handle());
        file.close();
        if (outcome.errors > 0) {
            messages += outcome.messages;
            messages.append(totalErrors(outcome.errors));
            return false;
        }
        if (checks)
            checks();
    } catch (const QVDelvikFailure &failure) {
        file.close();
        messages.append(failure.text.isEmpty() ? unableToParse(fileName) : failure.text);
        return false;
    } catch (...) {
        file.close();
        messages.append(unableToParse(fileName));
        return false;
    }
    return messages.isEmpty();
}

QList<bool> laterDuplicates(const QStringList &names)
{
    QHash<QString, int> remaining;
    for (const QString &name : names)
        ++remaining[name];
    QList<bool> result;
    result.reserve(names.size());
    for (const QString &name : names)
        result.append(--remaining[name] > 0);
    return result;
}

} // namespace delvik
