// The error-file parser object: reads an error file of the result decoder's form.
#include "jamvel/qvierrparser.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QList>

#include <cctype>
#include <string>
#include <vector>

namespace {

struct FailingCell {
    unsigned int vector = 0;
    unsigned int tap = 0;
    std::string part;
    unsigned int cell = 0;
};

QString tr(const char *text)
{
    return QCoreApplication::translate("QVErrParser", text);
}

// Strict unsigned decimal number; false for anything else.
bool toNumber(const QByteArray &text, unsigned int &value)
{
    bool ok = false;
    const uint number = text.toUInt(&ok, 10);
    if (!ok || text.isEmpty() || !std::isdigit(static_cast<unsigned char>(text.at(0))))
        return false;
    value = number;
    return true;
}

class ErrParser final : public QViErrParser
{
public:
    void *queryInterface(const QString &name) override
    {
        return name == QLatin1String("QViErrParser") ? static_cast<QViErrParser *>(this) : nullptr;
    }
    void destroy() override { delete this; }

    const char *getTestType() const override { return m_testType.c_str(); }
    unsigned int getErrorCount() const override { return unsigned(m_cells.size()); }
    unsigned int getSecondErrorCount() const override { return m_otherErrors; }
    bool getStatusFlag() const override { return m_failed; }
    QStringList::const_iterator messagesBegin() const override { return m_messages.cbegin(); }
    QStringList::const_iterator messagesEnd() const override { return m_messages.cend(); }

    bool parse(const char *fileName) override
    {
        reset();
        // The name is the file system's bytes: it is opened as given and shown as it decodes.
        const QString name = QFile::decodeName(fileName ? fileName : "");
        auto fail = [this](const QString &message) {
            reset();
            m_messages << message;
            return false;
        };
        if (name.isEmpty())
            return fail(tr("No ERR file name given"));
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return fail(tr("Cannot open ERR file '%1'").arg(name));
        bool sawTest = false, sawErrors = false, inErrors = false, afterErrors = false, inMeasure = false;
        int lineNumber = 0;
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            ++lineNumber;
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            const QList<QByteArray> words = line.simplified().split(' ');
            const QByteArray &first = words.first();
            if (first.isEmpty())
                continue;
            if (first.startsWith('!')) {
                if (words.size() > 1 && words.at(1) == "FLAGS" && words.contains("+TEST_FAILED"))
                    m_failed = true;
                continue;
            }
            if (inErrors) {
                if (first == "END_ERRORS") {
                    inErrors = false;
                    afterErrors = true;
                } else if (!readErrorLine(words)) {
                    return fail(tr("ERR file '%1' line %2: unreadable error line").arg(name).arg(lineNumber));
                }
                continue;
            }
            // After END_ERRORS only the measurement block of a register run may follow (its
            // register lines are no errors). Anything else, a second ERRORS block above all, is
            // refused: failures that stand there would otherwise be read as none.
            if (afterErrors) {
                if (inMeasure)
                    inMeasure = first != "END_MEASURE";
                else if (first == "MEASURE")
                    inMeasure = true;
                else
                    return fail(tr("ERR file '%1' line %2: unexpected line after END_ERRORS").arg(name).arg(lineNumber));
                continue;
            }
            if (first == "TEST" && !sawTest) {
                sawTest = true;
                m_testType = words.size() > 1 ? words.at(1).toStdString() : std::string();
            } else if (first == "STATUS" && words.size() > 1 && words.at(1) == "FAIL") {
                m_failed = true;
            } else if (first == "ERRORS" && !sawErrors) {
                unsigned int count = 0;
                if (words.size() < 2 || !toNumber(words.at(1), count))
                    return fail(tr("ERR file '%1' line %2: unreadable ERRORS line").arg(name).arg(lineNumber));
                sawErrors = inErrors = true;
            }
        }
        if (!sawTest)
            return fail(tr("ERR file '%1' has no TEST line").arg(name));
        if (!sawErrors)
            return fail(tr("ERR file '%1' has no ERRORS line").arg(name));
        // A decode that failed midway leaves its error file without END_ERRORS, the count on its
        // ERRORS line not yet written: such a file holds no verdict.
        if (inErrors)
            return fail(tr("ERR file '%1' has no END_ERRORS line").arg(name));
        return true;
    }

    bool firstError() override
    {
        m_position = 0;
        return !m_cells.empty();
    }
    bool nextError() override
    {
        if (m_position < m_cells.size())
            ++m_position;
        return m_position < m_cells.size();
    }
    const char *getPartName() const override { return current() ? current()->part.c_str() : ""; }
    unsigned int getCellNumber() const override { return current() ? current()->cell : 0; }
    unsigned int getTapNumber() const override { return current() ? current()->tap : 0; }
    unsigned int getVectorNumber() const override { return current() ? current()->vector : 0; }

    virtual ~ErrParser() = default;

private:
    const FailingCell *current() const { return m_position < m_cells.size() ? &m_cells[m_position] : nullptr; }

    void reset()
    {
        m_messages.clear();
        m_testType.clear();
        m_cells.clear();
        m_otherErrors = 0;
        m_failed = false;
        m_position = 0;
    }

    // A failing cell "VECTOR n TAPt part cell [second]" is kept; a malformed one is refused;
    // any other line counts as another error, comments ("!" lines) are skipped by the caller.
    bool readErrorLine(const QList<QByteArray> &words)
    {
        if (words.first() != "VECTOR" || words.size() < 3 || !words.at(2).startsWith("TAP")) {
            if (words.first() == "VECTOR") {
                unsigned int vector = 0;
                if (words.size() < 3 || !toNumber(words.at(1), vector))
                    return false;
            }
            ++m_otherErrors;
            return true;
        }
        FailingCell cell;
        unsigned int second = 0;
        if (words.size() < 5 || words.size() > 6 || !toNumber(words.at(1), cell.vector)
            || !toNumber(words.at(2).mid(3), cell.tap) || !toNumber(words.at(4), cell.cell)
            || (words.size() == 6 && !toNumber(words.at(5), second)))
            return false;
        cell.part = words.at(3).toStdString();
        m_cells.push_back(std::move(cell));
        return true;
    }

    std::string m_testType;
    std::vector<FailingCell> m_cells;
    unsigned int m_otherErrors = 0;
    bool m_failed = false;
    size_t m_position = 0;
    QStringList m_messages;
};

} // namespace

extern "C" __attribute__((visibility("default"))) QViErrParser *CreateQVErrParser()
{
    try {
        return new ErrParser;
    } catch (...) {
        return nullptr;
    }
}
