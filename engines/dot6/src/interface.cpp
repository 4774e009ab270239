// The diagnosis object and the C entries.
#include "brennikinternal.h"

#include <QtCore/QFile>

#include <new>

using brennik::sendError;
using brennik::tr;

namespace {

// A context holder and reporter around a caller's context, as the C entries build them: the
// reporter owns the holder, never the context.
struct EntryReporter {
    // The holder stands before the reporter because the reporter is initialized with its address.
    // That address also ties an instance to its place: a copy's reporter would still point at the
    // holder of the original.
    BrennikContextHolder holder;
    MessageReporter reporter;

    explicit EntryReporter(EngineContext *context)
        : holder{context, {0, 0, 2}}, reporter{&holder, BrennikReporter_OwnsHolder, nullptr, {nullptr, nullptr, nullptr}}
    {
    }
};

// The interface passes reporters as untyped pointers. The caller must hand in a MessageReporter,
// since nothing here can check it.
const MessageReporter *asReporter(void *reporter)
{
    return static_cast<const MessageReporter *>(reporter);
}

// Null and "" count alike as not given.
bool empty(const char *text)
{
    return !text || !*text;
}

} // namespace

// The state is held through a shared pointer, and copying is defaulted. Copies therefore work on
// one state: a file name set through one is seen by the other, as are the faults of a run.
BrennikInterface::BrennikInterface() : m_state(std::make_shared<BrennikDiagnosis>()) {}
BrennikInterface::BrennikInterface(const BrennikInterface &other) = default;
BrennikInterface &BrennikInterface::operator=(const BrennikInterface &other) = default;
BrennikInterface::~BrennikInterface() = default;

// The cast to the base comes before the conversion to void pointer, so that a caller who casts
// back to QViDiagInterface gets the right address. Any other name gives null.
void *BrennikInterface::queryInterface(const QString &name)
{
    return name == QLatin1String("QViDiagInterface") ? static_cast<QViDiagInterface *>(this) : nullptr;
}

// The object must have been made with new, as CreateDiagInterface does, and must not be used after
// this call.
void BrennikInterface::destroy()
{
    delete this;
}

// Setters of files other diagnosis modules read.
void BrennikInterface::setAdxFileName(const QString &) {}
void BrennikInterface::setCnnFileName(const QString &) {}
void BrennikInterface::setDicFileName(const QString &) {}
void BrennikInterface::setDrcFileName(const QString &) {}
void BrennikInterface::setGenFileName(const QString &) {}
void BrennikInterface::setMcdFileName(const QString &) {}
// The values of these setters are discarded and have no effect on a run.
void BrennikInterface::setApplication(void *) {}
void BrennikInterface::setErrorCoverage(int) {}
void BrennikInterface::setPercentage(bool) {}

void BrennikInterface::setSenthikFileName(const QString &name)
{
    m_state->senthikFile = name;
}

void BrennikInterface::setErrFileName(const QString &name)
{
    m_state->errFile = name;
}

void BrennikInterface::setXRefFileName(const QString &name)
{
    m_state->xrefFile = name;
}

void BrennikInterface::setRecordSeparator(const QString &separator)
{
    // An empty separator leaves the present one in place.
    if (!separator.isEmpty())
        m_state->separator = separator;
}

void BrennikInterface::setFlags(int flags)
{
    // Both kinds are switched on first, so an earlier call leaves no trace. Flag 4 alone keeps the
    // passing tests, flag 8 alone the failing ones; 12 or 0 keeps both.
    m_state->passingTests = true;
    m_state->failingTests = true;
    if ((flags & 4) && !(flags & 8))
        m_state->failingTests = false;
    if ((flags & 8) && !(flags & 4))
        m_state->passingTests = false;
}

void BrennikInterface::setMaxErrors(int maximum)
{
    m_state->maxErrors = maximum;
}

namespace {
// Naming an output is what enables it: the name and the mask bit are set together. An empty name
// changes neither, so an output chosen earlier stays on.
void setOutput(BrennikDiagnosis &state, QString &field, const QString &name, uint32_t bit)
{
    if (name.isEmpty())
        return;
    field = name;
    state.outputMask |= bit;
}
} // namespace

void BrennikInterface::setDiaFileName(const QString &name)
{
    setOutput(*m_state, m_state->diaFile, name, BrennikOutput_Dia);
}

void BrennikInterface::setDrc2FileName(const QString &name)
{
    // This bit makes writeReports produce both the net records and the pin lines.
    setOutput(*m_state, m_state->drc2File, name, BrennikOutput_Drc2Pins);
}

void BrennikInterface::setImsgFileName(const QString &pattern)
{
    setOutput(*m_state, m_state->imsgPattern, pattern, BrennikOutput_Imsg);
}

void BrennikInterface::setHtmlFileName(const QString &name)
{
    setOutput(*m_state, m_state->htmlFile, name, BrennikOutput_Html);
}

// Needs the three input names set beforehand; without them it returns false and sends no message.
bool BrennikInterface::doDiagnosis(void *reporter)
{
    if (!m_state || m_state->senthikFile.isEmpty() || m_state->errFile.isEmpty() || m_state->xrefFile.isEmpty())
        return false;
    try {
        return m_state->run(asReporter(reporter));
    } catch (const std::bad_alloc &) {
        // Drops the faults gathered before memory ran out, so the getters do not present part of a
        // result.
        m_state->faults.clear();
        sendError(asReporter(reporter), tr("Memory allocation error"));
        return false;
    }
}

unsigned int BrennikInterface::getFaultCount() const
{
    return unsigned(m_state->faults.size());
}

// An empty list gives "no faults" for every index. In a list with faults, an index past the end
// gives two empty texts.
void BrennikInterface::getFaultStrings(unsigned int fault, QString &defect, QString &net)
{
    const auto &faults = m_state->faults;
    if (faults.empty()) {
        defect = QStringLiteral("no faults");
        net = QString();
    } else if (fault < faults.size()) {
        defect = brennik::defectName(faults[fault].code);
        net = faults[fault].net;
    } else {
        defect = QString();
        net = QString();
    }
}

QString BrennikInterface::getColumnHeader(unsigned int column)
{
    // Indexed by column in the order of the texts in a row. The headers are kept untranslated and
    // go through tr on each call.
    static const char *const headers[] = {"Board", "Board Type", "Net", "Device", "Pin Type", "Pin Nr", "Pin Id"};
    return column < brennik::ColumnCount ? tr(headers[column]) : QStringLiteral("---");
}

// The first argument has no influence. An index past the last fault gives 0 rows.
unsigned int BrennikInterface::getNumberOfRows(bool, unsigned int fault)
{
    return fault < m_state->faults.size() ? unsigned(m_state->faults[fault].rows.size()) : 0;
}

QString BrennikInterface::getText(unsigned int fault, unsigned int row, unsigned int column)
{
    const auto &faults = m_state->faults;
    // All three indexes are checked before the row is touched, from the outside in, since the row
    // count depends on a valid fault.
    if (fault >= faults.size() || row >= faults[fault].rows.size() || column >= brennik::ColumnCount)
        return QString();
    return faults[fault].rows[row].texts[column];
}

// The lists run in parallel: entry i of files is the marker file of entry i of boards, as
// writeImsgFiles appends them together.
void BrennikInterface::getImsgFileNames(QStringList &files, QStringList &boards)
{
    files = m_state->imsgFiles;
    boards = m_state->imsgBoards;
}

// Requires the cross-reference name, though not the ERR name, to be set before the call. The kind
// is handed on as fillErrInfo stores it.
bool BrennikInterface::getErrInfo(void *reporter, int *kind, int *errors)
{
    if (!m_state || m_state->xrefFile.isEmpty())
        return false;
    bool flag = false;
    unsigned int count1 = 0, count2 = 0;
    const bool read = brennik::fillErrInfo(asReporter(reporter), m_state.get(), kind, &flag, &count1, &count2);
    // Takes count1 alone, whereas Bsd2_GetErrInfo returns the sum of both counts. It is stored
    // whether or not the read succeeded.
    if (errors)
        *errors = int(count1);
    return read;
}

void BrennikInterface::getInfraFaultDetails(int, QStringList &first, QStringList &second, QString &text1,
                                            QString &text2, QString &text3, QString &text4)
{
    first.clear();
    second.clear();
    text1 = QString();
    text2 = QString();
    text3 = QString();
    text4 = QString();
}

extern "C" {

// No exception may cross the C boundary, so a failed construction becomes null. The caller owns
// the object and gives it back through destroy().
__attribute__((visibility("default"))) QViDiagInterface *CreateDiagInterface()
{
    try {
        return new BrennikInterface;
    } catch (...) {
        return nullptr;
    }
}

// Returns 0 when the run succeeded and 1 otherwise. The input names are checked in a fixed order
// and the first one missing is reported, so the caller sees one message at a time.
__attribute__((visibility("default"))) int Bsd2_TestDiagnosis(EngineContext *context, BrennikDiagInfo *info)
{
    try {
        EntryReporter entry(context);
        const MessageReporter *reporter = &entry.reporter;
        if (!info || empty(info->senthikFile)) {
            sendError(reporter, tr("No SENTHIK file specified"));
            return 1;
        }
        if (empty(info->errFile)) {
            sendError(reporter, tr("No ERR file specified"));
            return 1;
        }
        if (empty(info->xrefFile)) {
            sendError(reporter, tr("No XREF file specified"));
            return 1;
        }
        std::unique_ptr<BrennikDiagnosis> state(new (std::nothrow) BrennikDiagnosis);
        if (!state) {
            sendError(reporter, tr("Memory allocation error"));
            return 1;
        }
        // File names are the bytes the caller gave, as the file system spells them; the
        // separator is record text, taken byte for byte as the DRC2 file writes it.
        auto fileName = [](const char *value) { return QFile::decodeName(value ? value : ""); };
        state->senthikFile = fileName(info->senthikFile);
        state->errFile = fileName(info->errFile);
        state->xrefFile = fileName(info->xrefFile);
        state->diaFile = fileName(info->diaFile);
        state->drc2File = fileName(info->drc2File);
        state->imsgPattern = fileName(info->imsgPattern);
        // The name fields of DIA, DRC2 and IMSG are taken whatever the mask says, as a name
        // without its bit has no effect. The HTML field is read only when its bit is set.
        const uint32_t mask = info->outputMask;
        if (mask & BrennikOutput_Html)
            state->htmlFile = fileName(info->htmlFile);
        state->outputMask = mask;
        state->maxErrors = info->maxErrors;
        // Without a separator the state keeps its initial one.
        if (!empty(info->separator))
            state->separator = QString::fromLatin1(info->separator);
        const uint32_t produced =
            BrennikOutput_Dia | BrennikOutput_Imsg | BrennikOutput_Drc2 | BrennikOutput_Drc2Pins | BrennikOutput_Html;
        // The two other DRC formats are refused only when nothing else is asked for. Together with
        // DIA, for example, the run goes ahead and produces the DIA report; a mask of 0 also runs.
        if ((mask & (BrennikOutput_DrcOther1 | BrennikOutput_DrcOther2)) && !(mask & produced)) {
            sendError(reporter, tr("Sevrolt does not support DRC record format"));
            return 1;
        }
        return state->run(reporter) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

// Returns 0 and fills the outputs on success. On failure it returns 1 and leaves both outputs
// untouched; either pointer may be null.
__attribute__((visibility("default"))) int Bsd2_GetErrInfo(EngineContext *context, const char *errFile,
                                                           unsigned int *errors, unsigned int *kind)
{
    // Every way out after the context is marked busy has to go through this, or the context would
    // stay busy. A null context is accepted.
    auto idle = [context] {
        if (context) {
            context->busy = 0;
            context->result = 0;
        }
    };
    if (context) {
        context->busy = 1;
        context->result = 0;
    }
    try {
        EntryReporter entry(context);
        const MessageReporter *reporter = &entry.reporter;
        std::unique_ptr<BrennikDiagnosis> state(new (std::nothrow) BrennikDiagnosis);
        if (!state) {
            sendError(reporter, tr("Memory allocation error"));
            idle();
            return 1;
        }
        if (empty(errFile)) {
            sendError(reporter, tr("No ERR file specified"));
            idle();
            return 1;
        }
        state->errFile = QFile::decodeName(errFile);
        int found = 0;
        bool flag = false;
        unsigned int count1 = 0, count2 = 0;
        const bool read = brennik::fillErrInfo(reporter, state.get(), &found, &flag, &count1, &count2);
        // Called before the result is looked at, so that success and failure both leave the
        // context idle.
        idle();
        if (!read)
            return 1;
        if (errors)
            *errors = count1 + count2;
        // Kind 15 is reported as 0; other values pass unchanged.
        if (kind)
            *kind = found == 15 ? 0 : unsigned(found);
        return 0;
    } catch (...) {
        idle();
        return 1;
    }
}

} // extern "C"
