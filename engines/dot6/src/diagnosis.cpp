// The diagnosis run: messages, the outside libraries, and the collection and classification of
// the failing IEEE 1149.6 nets.
#include "brennikinternal.h"

#include <qvplatform/buildwidth.h>
#include <qvplatform/library.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <cstring>

namespace brennik {

QString tr(const char *text)
{
    return QCoreApplication::translate("Brennik", text);
}

void sendMessage(const MessageReporter *reporter, int32_t kind, int32_t level, const QString &text, int32_t channel)
{
    if (!reporter || text.isNull())
        return;
    EngineContext *context = reporter->holder ? reporter->holder->context : nullptr;
    if (level > (context ? context->verbosity : 0))
        return;
    // UTF-8, as every other text of the suite reaches a caller: a file name in a message reads as
    // the caller spelled it.
    const QByteArray bytes = text.toUtf8();
    EngineMessage message{kind, level, 0, bytes.constData(), channel};
    if (reporter->direct)
        reporter->direct(context ? context->messageUserData : nullptr, &message);
    else if (context && context->messageCallback)
        context->messageCallback(context->messageUserData, &message);
}

namespace {

template <class Object>
Object *createObject(const MessageReporter *reporter, const char *library, const char *factory)
{
    qvp::Library lib;
    using Factory = Object *(*)();
    Factory create = nullptr;
    if (lib.load(library, reinterpret_cast<const void *>(&sendMessage)))
        create = lib.resolveFunction<Factory>(factory);
    if (!create) {
        sendError(reporter, tr("Unable to load '%1'").arg(QString::fromStdString(qvp::libraryFileName(library))));
        return nullptr;
    }
    // The library stays loaded until the process ends: objects it made may outlive this call.
    lib.release();
    Object *object = create();
    if (!object)
        sendError(reporter, tr("Memory allocation error"));
    return object;
}

struct ParserRelease {
    void operator()(QViErrParser *parser) const { parser->destroy(); }
};
using ParserPtr = std::unique_ptr<QViErrParser, ParserRelease>;

void sendParserMessages(const MessageReporter *reporter, const QViErrParser *parser)
{
    for (auto it = parser->messagesBegin(); it != parser->messagesEnd(); ++it)
        sendError(reporter, *it);
}

// Vector characters as value characters.
char valueChar(char c)
{
    switch (c) {
    case '0': case 'D': case 'L': return '0';
    case '1': case 'H': case 'U': return '1';
    case 'F': case 'T': case 'Z': return 'Z';
    default: return 'X';
    }
}

int instructionClass(const QByteArray &instruction)
{
    if (instruction == "EXTEST")
        return 1;
    if (instruction == "EXTEST_PULSE" || instruction == "EXTEST_TRAIN")
        return 2;
    return 0;
}

int selectList(const QVDot6NetIdentifier &id)
{
    if (id.getFlags() & 2)
        return id.isSinglePos() ? 0 : 2;
    if (id.getFlags() & 1)
        return 4;
    return id.isSinglePos() ? 1 : 3;
}

bool sameText(const char *a, const char *b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// What the classification reads of the SENTHIK model, walked once.
struct ModelView {
    struct Net {
        QString name;
        std::vector<const SenthikAccessLine *> cells;
    };
    struct Config {
        QByteArray name;
        std::vector<std::pair<QByteArray, QByteArray>> entries; // part, instruction
    };
    struct Vector {
        const char *data;
        size_t length;
        QByteArray config;
    };
    std::vector<Net> nets;
    std::vector<Config> configs;
    std::vector<Vector> vectors; // vector number n at index n - 1

    explicit ModelView(SenthikData &model)
    {
        if (model.accessTable)
            for (auto *net = model.accessTable->first(); net; net = model.accessTable->next()) {
                Net n{QString::fromLatin1(net->name), {}};
                if (net->items)
                    for (auto *cell = net->items->first(); cell; cell = net->items->next())
                        n.cells.push_back(cell);
                nets.push_back(std::move(n));
            }
        if (model.configs)
            for (auto *config = model.configs->first(); config; config = model.configs->next()) {
                Config c{QByteArray(config->name), {}};
                if (config->serialChannels)
                    for (auto *ch = config->serialChannels->first(); ch; ch = config->serialChannels->next())
                        if (ch->devices)
                            for (auto *dev = ch->devices->first(); dev; dev = ch->devices->next())
                                c.entries.emplace_back(QByteArray(dev->partName), QByteArray(dev->instruction));
                configs.push_back(std::move(c));
            }
        if (model.useConfigs)
            for (auto *block = model.useConfigs->first(); block; block = model.useConfigs->next())
                if (block->items)
                    for (auto *line = block->items->first(); line; line = block->items->next())
                        if (line->kind == SenthikLineVector) {
                            const char *data = line->testVector ? line->testVector->data : nullptr;
                            vectors.push_back({data, data ? std::strlen(data) : 0, QByteArray(block->name)});
                        }
    }

    // The column of the last net of that name; -1 for none.
    int column(const QString &name) const
    {
        if (name.isEmpty())
            return -1;
        for (int i = int(nets.size()) - 1; i >= 0; --i)
            if (nets[size_t(i)].name == name)
                return i;
        return -1;
    }
};

struct NetErrorValues {
    unsigned int vector;
    int instructionClass;
    std::string value;
    unsigned int failed = 0; // bit p: position p has failed (its character is already inverted)
};

struct ErrorAdmin {
    int list;
    QString key;
    QString nets[4]; // nets 1, 2, 5 and 6
    std::vector<NetErrorValues> vectors;
    unsigned noValue = 0; // bit p: value position p has no value (see valueColumns)
};

// The columns of the value positions 0 to 7 (nets 1, 1, 2, 3, 4, 5, 6, 7); -1 for a position
// without a value, whose bit is set in noValue. A differential pair whose N leg (net 2) has no
// column while its P leg (net 1) has one is driven by one cell: the part drives N with the
// complement of P, so position 2 takes the complement of position 0 (column -2). Every other
// position without a column has no value: it compares as nothing in the classification.
void valueColumns(const ModelView &view, const QVDot6NetIdentifier &id, int columns[8], unsigned &noValue)
{
    static const int netOfPosition[8] = {1, 1, 2, 3, 4, 5, 6, 7};
    noValue = 0;
    for (int p = 0; p < 8; ++p) {
        columns[p] = view.column(id.getNet(netOfPosition[p]));
        if (columns[p] < 0)
            noValue |= 1u << p;
    }
    if (!id.isSinglePos() && columns[2] < 0 && columns[0] >= 0 && !id.getNet(2).isEmpty()) {
        columns[2] = -2;
        noValue &= ~(1u << 2);
    }
}

// What an error file says it was made from: its DESIGN and the SENTHIK_FILE of its INPUT_FILES
// block (the file name only; empty when the line is missing or says NONE); and the first error
// record that names no failing cell ("VECTOR n TAPt part cell"), such as the WATCHDOG line of a
// stopped run.
struct ErrSource {
    QString design;
    QString senthikName;
    QString firstOther;
};

QString baseName(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

ErrSource readErrSource(const QString &errFile)
{
    ErrSource source;
    QFile file(errFile);
    if (!file.open(QIODevice::ReadOnly))
        return source;
    bool inErrors = false;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).simplified();
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || line.startsWith(QLatin1Char('!')))
            continue;
        if (inErrors) {
            if (words[0] == QLatin1String("END_ERRORS"))
                break;
            if (!(words[0] == QLatin1String("VECTOR") && words.size() > 2 && words[2].startsWith(QLatin1String("TAP")))) {
                source.firstOther = line;
                break;
            }
            continue;
        }
        if (words[0] == QLatin1String("ERRORS")) {
            inErrors = true;
            continue;
        }
        if (words[0] == QLatin1String("DESIGN") && words.size() > 1 && source.design.isEmpty())
            source.design = words[1];
        if (words[0] == QLatin1String("SENTHIK_FILE") && words.size() > 1) {
            QString name = line.mid(line.indexOf(QLatin1String("SENTHIK_FILE")) + 12).trimmed();
            if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
                name = name.mid(1, name.size() - 2);
            if (name != QLatin1String("NONE"))
                source.senthikName = baseName(name);
        }
    }
    return source;
}

} // namespace

QViErrParser *createErrParser(const MessageReporter *reporter)
{
    return createObject<QViErrParser>(reporter, qvp::widthName("jamvel").c_str(), "CreateQVErrParser");
}

QViXRef *createXRef(const MessageReporter *reporter)
{
    return createObject<QViXRef>(reporter, qvp::widthName("kostrin").c_str(), "CreateQVXRef");
}

} // namespace brennik

using namespace brennik;

QString BrennikDiagnosis::testName() const
{
    QString name = senthikFile;
    name = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString BrennikDiagnosis::designName() const
{
    return model && model->header ? QString::fromLatin1(model->header->design) : QString();
}

bool BrennikDiagnosis::run(const MessageReporter *reporter)
{
    // An earlier diagnosis is never reported after this one, whatever its outcome.
    faults.clear();
    fillErrInfo(reporter, this, nullptr, &errStatus, &errCount1, &errCount2);
    const bool failed = errStatus || errCount1 != 0 || errCount2 != 0;
    if ((failed && !failingTests) || (!failed && !passingTests))
        return true;
    QViXRef *xref = createXRef(reporter);
    if (!xref)
        return false;
    bool result = false;
    if (!xref->open(xrefFile)) {
        // A file that was opened but holds a line the library cannot take says which and why.
        const QString why = xref->openError();
        sendError(reporter, why.isEmpty() ? tr("Cannot open file '%1'").arg(xrefFile)
                                          : tr("Cannot open file '%1'").arg(xrefFile) + QStringLiteral(": ") + why);
    }
    else if (collectDefects(reporter, xref) && writeReports(*this, reporter))
        result = writeImsgFiles(reporter, xref);
    xref->destroy();
    // The defects that were placed are in the reports; the records that were not make the run
    // fail all the same, so that a partial diagnosis never reads as a whole one.
    if (result && !incomplete.isEmpty()) {
        for (const QString &text : incomplete)
            sendError(reporter, text);
        result = false;
    }
    return result;
}

bool BrennikDiagnosis::collectDefects(const MessageReporter *reporter, QViXRef *xref)
{
    faults.clear();
    incomplete.clear();
    model.reset();
    try {
        model = std::make_unique<SenthikData>();
    } catch (const std::bad_alloc &) {
        sendError(reporter, tr("Memory allocation error"));
        return false;
    }
    if (model->parse(senthikFile, SenthikParseFile, true, true) != 0) {
        for (const QString &text : model->GetSyntaxErrors())
            sendError(reporter, text);
        model.reset();
        return false;
    }
    const QByteArray testType(model->header && model->header->test ? model->header->test : "");
    if (testType != "INTER_DOT6") {
        sendError(reporter, tr("SENTHIK file '%1' not '%2' but '%3'")
                                .arg(senthikFile, QStringLiteral("INTER_DOT6"), QString::fromLatin1(testType)));
        return false;
    }
    ParserPtr parser(createErrParser(reporter));
    if (!parser)
        return false;
    const QByteArray errName = QFile::encodeName(errFile);
    if (!parser->parse(errName.constData())) {
        sendParserMessages(reporter, parser.get());
        return false;
    }
    if (maxErrors >= 1 && parser->getErrorCount() > unsigned(maxErrors)) {
        sendError(reporter, tr("No diagnosis: %1 errors in test exceeds maximum %2")
                                .arg(parser->getErrorCount())
                                .arg(maxErrors));
        return false;
    }
    const QByteArray errType(parser->getTestType() ? parser->getTestType() : "");
    if (errType != "INTER_DOT6") {
        sendError(reporter, tr("ERR file '%1' not '%2' but '%3'")
                                .arg(errFile, QStringLiteral("INTER_DOT6"), QString::fromLatin1(errType)));
        return false;
    }

    // The error file must come from this test: the failing cells of another design or another
    // SENTHIK program would be placed at the wrong nets, or at none.
    const ErrSource source = readErrSource(errFile);
    const QString design = designName();
    if (!source.design.isEmpty() && !design.isEmpty() && source.design != design) {
        sendError(reporter, tr("ERR file '%1' is of design '%2', not of the SENTHIK file's design '%3'")
                                .arg(errFile, source.design, design));
        return false;
    }
    if (!source.senthikName.isEmpty() && source.senthikName.compare(baseName(senthikFile), Qt::CaseInsensitive) != 0) {
        sendError(reporter, tr("ERR file '%1' is of SENTHIK file '%2', not of '%3'")
                                .arg(errFile, source.senthikName, baseName(senthikFile)));
        return false;
    }

    const ModelView view(*model);
    std::vector<ErrorAdmin> admins;
    QStringList plainNets;
    // Error records that name no receive cell of this program: the diagnosis cannot place them.
    unsigned int unplaced = 0;
    QString firstUnplaced;
    // Every record that names a receive cell, with the defects it went into (IEEE 1149.6 nets and
    // plain nets): a record none of whose defects becomes a fault is not placed either.
    struct Record {
        QString text;
        std::vector<size_t> targets; // admin indexes
        std::vector<int> plain;      // plain net indexes
    };
    std::vector<Record> records;
    for (bool more = parser->firstError(); more; more = parser->nextError()) {
        const unsigned int vectorNumber = parser->getVectorNumber();
        if (vectorNumber < 1 || vectorNumber > view.vectors.size()) {
            sendError(reporter, tr("Error vector %1 from ERR file not found in SENTHIK file").arg(vectorNumber));
            return false;
        }
        const ModelView::Vector &vector = view.vectors[vectorNumber - 1];
        // The record names the cell by its part (a hand-written error file) or by the net the
        // cell senses (the result decoder prints the net that the compiler's BRC file gives as
        // the cell's name): either way the TAP and the cell number place it.
        const QByteArray name(parser->getPartName() ? parser->getPartName() : "");
        const unsigned int cellNumber = parser->getCellNumber();
        const unsigned int tap = parser->getTapNumber();
        const QString recordText = QStringLiteral("VECTOR %1 TAP%2 %3 %4")
                                       .arg(vectorNumber)
                                       .arg(tap)
                                       .arg(QString::fromLatin1(name))
                                       .arg(cellNumber);
        bool placed = false;
        Record record{recordText, {}, {}};
        for (const ModelView::Net &net : view.nets) {
            bool identified = false;
            QVDot6NetIdentifier id;
            const bool netNamed = net.name == QLatin1String(name);
            for (const SenthikAccessLine *cell : net.cells) {
                if (cell->accessType != senthikAccessTypeCode("R") || cell->channel != tap
                    || cell->cellNumber != cellNumber || !(netNamed || sameText(cell->partName, name.constData())))
                    continue;
                placed = true;
                const QByteArray part(cell->partName ? cell->partName : "");
                if (!identified) {
                    xref->getDot6NetIdentifier(net.name, id, 0);
                    identified = true;
                }
                if (id.isEmpty()) {
                    if (!plainNets.contains(net.name))
                        plainNets << net.name;
                    record.plain.push_back(int(plainNets.indexOf(net.name)));
                    continue;
                }
                int columns[8];
                unsigned noValue = 0;
                valueColumns(view, id, columns, noValue);
                ErrorAdmin *admin = nullptr;
                for (ErrorAdmin &a : admins)
                    if (a.key == id.getKey())
                        admin = &a;
                if (!admin) {
                    admins.push_back({selectList(id), id.getKey(), {id.getNet(1), id.getNet(2), id.getNet(5), id.getNet(6)}, {},
                                      noValue});
                    admin = &admins.back();
                }
                record.targets.push_back(size_t(admin - admins.data()));
                const ModelView::Config *config = nullptr;
                for (const ModelView::Config &c : view.configs)
                    if (!config && c.name == vector.config)
                        config = &c;
                if (!config) {
                    sendError(reporter, tr("Config %1 not found in SENTHIK file").arg(QString::fromLatin1(vector.config)));
                    return false;
                }
                QByteArray instruction;
                for (const auto &[entryPart, entryInstruction] : config->entries)
                    if (entryPart == part)
                        instruction = entryInstruction;
                if (instruction.isEmpty()) {
                    sendError(reporter, tr("Instruction not found in SENTHIK file for part '%1' and config '%2'")
                                            .arg(QString::fromLatin1(part), QString::fromLatin1(vector.config)));
                    return false;
                }
                int position = -1;
                for (int n : {1, 2, 5, 6, 7})
                    if (position < 0 && net.name == id.getNet(n))
                        position = n;
                if (position < 0) {
                    sendError(reporter, tr("Unknown error position '%1'").arg(net.name));
                    return false;
                }
                NetErrorValues *values = nullptr;
                for (NetErrorValues &v : admin->vectors)
                    if (v.vector == vectorNumber)
                        values = &v;
                if (!values) {
                    // A position without a value, or past the vector's end, holds 'X'.
                    std::string value(8, 'X');
                    for (int p = 0; p < 8; ++p)
                        if (columns[p] >= 0 && size_t(columns[p]) < vector.length)
                            value[size_t(p)] = valueChar(vector.data[columns[p]]);
                    if (columns[2] == -2)
                        value[2] = invertedValue(value[0]);
                    admin->vectors.push_back({vectorNumber, instructionClass(instruction), value, 0u});
                    values = &admin->vectors.back();
                }
                // A failed position holds the inverse of the expected value, however many error
                // records name it: two receive cells of one net failing together must not restore
                // the expected value and hide the failure.
                if (!(values->failed & (1u << position))) {
                    values->failed |= 1u << position;
                    char &c = values->value[size_t(position)];
                    c = invertedValue(c);
                }
                // Several access cells of the net may name the same register cell (one per access
                // id, say): the bit is counted at the first.
                break;
            }
        }
        if (!placed && !unplaced++)
            firstUnplaced = recordText;
        if (placed)
            records.push_back(std::move(record));
    }
    // A failed test whose failures cannot all be placed is no pass, nor a whole diagnosis. Records
    // that name no cell at all (the WATCHDOG line of a stopped run, whose results are incomplete)
    // are such failures too: without them a run stopped before its first failing vector would read
    // as "No defects - test passed".
    const unsigned int others = parser->getSecondErrorCount();
    const unsigned int total = parser->getErrorCount() + others;
    QStringList notPlaced;
    if (unplaced || others)
        notPlaced << tr("Diagnosis incomplete: %1 of %2 error records in ERR file '%3' name no receive cell of "
                        "SENTHIK file '%4' (first: %5)")
                         .arg(unplaced + others)
                         .arg(total)
                         .arg(errFile, senthikFile, unplaced ? firstUnplaced : source.firstOther);

    std::vector<bool> adminFault(admins.size()), plainFault(size_t(plainNets.size()));
    for (size_t a = 0; a < admins.size(); ++a) {
        const ErrorAdmin &admin = admins[a];
        std::vector<FailingVector> vectors;
        unsigned failed = 0;
        for (const NetErrorValues &v : admin.vectors) {
            vectors.push_back({v.instructionClass, v.value, v.failed});
            failed |= v.failed;
        }
        adminFault[a] = addFault(faults, xref, classify(admin.list, admin.noValue, vectors), admin.nets[0], admin.nets[1],
                                 admin.nets[2], admin.nets[3], failed);
    }
    for (qsizetype n = 0; n < plainNets.size(); ++n)
        plainFault[size_t(n)] = addFault(faults, xref, 64, plainNets[n], QString(), QString(), QString());
    // A record whose defects have no pin in the cross-reference file is left out of every report:
    // beside defects that are reported it makes the diagnosis incomplete too.
    unsigned int pinless = 0;
    QString firstPinless;
    for (const Record &record : records) {
        bool held = false;
        for (size_t a : record.targets)
            held = held || adminFault[a];
        for (int n : record.plain)
            held = held || plainFault[size_t(n)];
        if (!held && !pinless++)
            firstPinless = record.text;
    }
    if (pinless)
        notPlaced << tr("Diagnosis incomplete: %1 of %2 error records in ERR file '%3' name no defect at a pin of "
                        "cross-reference file '%4' (first: %5)")
                         .arg(pinless)
                         .arg(total)
                         .arg(errFile, xrefFile, firstPinless);
    if (faults.empty()) {
        // Nothing placed: no report is written (it would read "No defects - test passed").
        if (unplaced || others) {
            sendError(reporter, notPlaced.first());
            return false;
        }
    } else if (!notPlaced.isEmpty()) {
        incomplete = notPlaced;
        return true;
    }
    // A failed test that leaves no fault (no error record, or none whose net has a pin in the
    // cross-reference) would be reported as "No defects - test passed".
    if (faults.empty() && (errStatus || errCount1 != 0 || errCount2 != 0)) {
        sendError(reporter, tr("Diagnosis incomplete: ERR file '%1' is of a failed test, but none of its %2 error "
                               "records names a defect at a pin of cross-reference file '%3'")
                                .arg(errFile)
                                .arg(parser->getErrorCount())
                                .arg(xrefFile));
        return false;
    }
    return true;
}

namespace brennik {

bool fillErrInfo(const MessageReporter *reporter, BrennikDiagnosis *state, int *kind, bool *flag,
                 unsigned int *count1, unsigned int *count2)
{
    if (!state)
        return false;
    if (flag)
        *flag = false;
    if (count1)
        *count1 = 0;
    if (count2)
        *count2 = 0;
    ParserPtr parser(createErrParser(reporter));
    if (!parser)
        return false;
    const QByteArray name = QFile::encodeName(state->errFile);
    if (!parser->parse(name.constData())) {
        sendParserMessages(reporter, parser.get());
        return false;
    }
    if (flag)
        *flag = parser->getStatusFlag();
    if (count1)
        *count1 = parser->getErrorCount();
    if (count2)
        *count2 = parser->getSecondErrorCount();
    if (kind)
        *kind = 14;
    return true;
}

} // namespace brennik
