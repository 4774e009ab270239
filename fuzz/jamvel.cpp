// Error files as their readers take them: the error-file parser (jamvel) and the IEEE 1149.6
// diagnosis that reads them through it, over the diagnosis fixtures (SENTHIK program and board
// cross-reference of tests/data/dot6). Faults besides the sanitizers' (each stops the process):
// - the parser's failing cells walked by firstError/nextError are not as many as its error count,
//   or a read that fails leaves no message, or one that succeeds leaves one;
// - the diagnosis reports "No defects - test passed" for a file that has a VECTOR or WATCHDOG
//   record at or after its ERRORS line (a failure or a stopped run passed as a good board).
#include "fuzzsupport.h"
#include "quietcontext.h"

#include <brennik/brennik.h>
#include <jamvel/qvierrparser.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdlib>
#include <string>

extern "C" QViErrParser *CreateQVErrParser();

namespace {

QString fixture(const char *name)
{
    QFile in(QStringLiteral(QV_FUZZ_DOT6_DATA "/") + QLatin1String(name));
    const QString copy = QString::fromStdString(qvfuzz::privateDir() + "/") + QLatin1String(name);
    if (!in.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray bytes = in.readAll();
    qvfuzz::writeInput(name, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    return copy;
}

// A record line (first word VECTOR or WATCHDOG) at or after the first ERRORS line.
bool hasRecord(const QByteArray &input)
{
    bool errors = false;
    for (const QByteArray &line : input.split('\n')) {
        const QByteArray first = line.simplified().split(' ').first();
        if (first == "ERRORS")
            errors = true;
        else if (errors && (first == "VECTOR" || first == "WATCHDOG"))
            return true;
    }
    return false;
}

void parseAlone(const std::string &err)
{
    QViErrParser *parser = CreateQVErrParser();
    if (!parser)
        std::abort();
    const bool read = parser->parse(err.c_str());
    const bool quiet = parser->messagesBegin() == parser->messagesEnd();
    if (read != quiet)
        std::abort(); // a refusal without a message, or a message beside a good read
    unsigned int walked = 0;
    for (bool more = parser->firstError(); more; more = parser->nextError()) {
        (void)parser->getPartName();
        ++walked;
    }
    if (walked != parser->getErrorCount() || (!read && (walked || parser->getSecondErrorCount() || parser->getStatusFlag())))
        std::abort(); // the walk and the count disagree, or a refused file leaves answers
    parser->destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString senthik = fixture("dot6.senthik");
    static const QString xref = fixture("board.xref");
    const std::string err = qvfuzz::writeInput("case.err", data, size);
    parseAlone(err);

    const QString dia = QString::fromStdString(qvfuzz::privateDir() + "/case.dia");
    QFile::remove(dia);
    qvfuzz::QuietContext quiet;
    BrennikContextHolder holder{&quiet.engine, {0, 0, 0}};
    MessageReporter reporter{&holder, 0, nullptr, {nullptr, nullptr, nullptr}};
    BrennikInterface diagnosis;
    diagnosis.setSenthikFileName(senthik);
    diagnosis.setXRefFileName(xref);
    diagnosis.setErrFileName(QString::fromStdString(err));
    diagnosis.setDiaFileName(dia);
    int kind = 0, errors = 0;
    diagnosis.getErrInfo(&reporter, &kind, &errors);
    if (!diagnosis.doDiagnosis(&reporter))
        return 0;
    QFile report(dia);
    if (report.open(QIODevice::ReadOnly) && report.readAll().startsWith("No defects - test passed") &&
        hasRecord(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        std::abort(); // a passed verdict beside a failure record
    return 0;
}
