#include "delvikparser.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QObject>

#include <sys/stat.h>

#include <cstring>
#include <vector>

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

namespace {

// A hash of a text's UTF-16 units, eight bytes at a time.
quint64 textHash(QStringView text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t bytes = std::size_t(text.size()) * sizeof(QChar);
    quint64 h = 0x9e3779b97f4a7c15ull ^ bytes;
    for (; bytes >= 8; bytes -= 8, p += 8) {
        quint64 chunk;
        std::memcpy(&chunk, p, 8);
        h = (h ^ chunk) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
    }
    if (bytes) {
        quint64 chunk = 0;
        std::memcpy(&chunk, p, bytes);
        h = (h ^ chunk) * 0xbf58476d1ce4e5b9ull;
    }
    h ^= h >> 29;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 32);
}

} // namespace

QList<bool> laterDuplicates(const QStringList &names)
{
    const qsizetype count = names.size();
    QList<bool> result(count, false);
    if (count < 2)
        return result;
    if (count >= 0x7fffffff) {
        QHash<QString, int> remaining;
        for (const QString &name : names)
            ++remaining[name];
        for (qsizetype i = 0; i < count; ++i)
            result[i] = --remaining[names.at(i)] > 0;
        return result;
    }

    // From the last name to the first: a name is repeated later exactly when an equal one was
    // seen already. Open addressing; a slot holds the upper half of the hash and 1 + the index.
    std::size_t capacity = 16;
    while (capacity < std::size_t(count) * 2)
        capacity *= 2;
    const std::size_t mask = capacity - 1;
    std::vector<quint64> table(capacity, 0);
    for (qsizetype i = count - 1; i >= 0; --i) {
        const QString &name = names.at(i);
        const quint64 h = textHash(name);
        const quint64 tag = h & 0xffffffff00000000ull;
        for (std::size_t at = std::size_t(h) & mask;; at = (at + 1) & mask) {
            const quint64 slot = table[at];
            if (slot == 0) {
                table[at] = tag | quint64(i + 1);
                break;
            }
            if ((slot & 0xffffffff00000000ull) == tag && names.at(qsizetype(slot & 0xffffffffu) - 1) == name) {
                result[i] = true;
                break;
            }
        }
    }
    return result;
}

} // namespace delvik
