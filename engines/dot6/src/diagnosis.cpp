// The diagnosis run: messages, the outside libraries, and the collection and classification of
// the failing IEEE 1149.6 nets.
#include "brennikinternal.h"

#include <qvplatform/buildwidth.h>
#include <qvplatform/library.h>
#include <qvplatform/recordname.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <bit>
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

        // The instruction of the last entry for the part; empty for none.
        QByteArray instruction(const QByteArray &part) const
        {
            QByteArray found;
            for (const auto &[entryPart, entryInstruction] : entries)
                if (entryPart == part)
                    found = entryInstruction;
            return found;
        }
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

    // The first configuration of that name; null for none.
    const Config *config(const QByteArray &name) const
    {
        for (const Config &c : configs)
            if (c.name == name)
                return &c;
        return nullptr;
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
    int columns[8];       // the columns of the value positions (see valueColumns)
    QByteArray part;      // the part of the first receive cell recorded: its instruction counts
};

// The expected value character of position p in a vector: 'X' for a position without a value or
// past the vector's end; the complement of position 0 for an N leg driven by the P leg's cell.
char expectedAt(const ModelView::Vector &vector, const int columns[8], int p)
{
    auto at = [&vector](int column) {
        return column >= 0 && size_t(column) < vector.length ? valueChar(vector.data[column]) : 'X';
    };
    return columns[p] == -2 ? invertedValue(at(columns[0])) : at(columns[p]);
}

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
// stopped run. The DESIGN word is the SENTHIK program's design copied byte for byte, and is read
// as that program's header is (Latin-1); the SENTHIK_FILE name is read as the decoder wrote it
// (qvplatform/recordname.h: the quoted text whole, its bytes a file name as the file system spells
// it), so that blanks, double quotes and letters beyond ASCII in it compare as they are.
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
        QByteArray bytes = file.readLine();
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromLatin1(bytes).simplified();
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
        std::string name;
        if (qvp::keyedName(bytes.toStdString(), "SENTHIK_FILE", name) && name != "NONE")
            source.senthikName = baseName(QFile::decodeName(QByteArray::fromStdString(name)));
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
    // The summary is read without messages: the collection reads the same file and says why it
    // cannot (a missing or unreadable error file, the parser library missing), so that is said
    // once. A run that ends here says it itself.
    const bool summaryRead = fillErrInfo(nullptr, this, nullptr, &errStatus, &errCount1, &errCount2);
    const bool failed = errStatus || errCount1 != 0 || errCount2 != 0;
    if ((failed && !failingTests) || (!failed && !passingTests)) {
        if (!summaryRead)
            fillErrInfo(reporter, this, nullptr, &errStatus, &errCount1, &errCount2);
        return true;
    }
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

namespace {

// The instruction class of every vector for a part (0 where its configuration names no
// instruction for it), by vector index.
std::vector<int> vectorClasses(const ModelView &view, const QByteArray &part)
{
    std::vector<int> classes;
    classes.reserve(view.vectors.size());
    for (const ModelView::Vector &vector : view.vectors) {
        const ModelView::Config *config = view.config(vector.config);
        classes.push_back(config ? instructionClass(config->instruction(part)) : 0);
    }
    return classes;
}

// A failing IEEE 1149.6 net as the search for shorts reads it: the instruction class of every
// vector for its part, which vectors fail, the one leg they fail at, and which sender legs the
// test reads back.
struct PairView {
    const ErrorAdmin *admin;
    std::vector<int> classes;
    std::vector<bool> failing; // by vector index
    int leg = -1;              // value position 1, 2, 5 or 6; -1 when not one leg alone fails
    unsigned senderRead = 0;   // LegP, LegN: the sender leg's net has a receive cell in the program
};

PairView pairView(const ModelView &view, const ErrorAdmin &admin)
{
    PairView pair{&admin, vectorClasses(view, admin.part), std::vector<bool>(view.vectors.size()), -1, 0};
    for (const NetErrorValues &v : admin.vectors)
        pair.failing[v.vector - 1] = true;
    auto read = [&view](int column) {
        if (column >= 0)
            for (const SenthikAccessLine *cell : view.nets[size_t(column)].cells)
                if (cell->accessType == senthikAccessTypeCode("R"))
                    return true;
        return false;
    };
    pair.senderRead = (read(admin.columns[0]) ? LegP : 0u) | (read(admin.columns[2]) ? LegN : 0u);
    if (admin.list < 2) // single-ended nets are scored alone
        return pair;
    int leg = -1;
    for (const NetErrorValues &v : admin.vectors) {
        const int p = v.failed && !(v.failed & (v.failed - 1)) ? std::countr_zero(v.failed) : -1;
        if (!(p == 1 || p == 2 || p == 5 || p == 6) || (leg >= 0 && p != leg))
            return pair;
        leg = p;
    }
    pair.leg = leg;
    return pair;
}

// The level vector i expects at value position p of a pair, '0' or '1'; 0 where the vector is not
// scored for the pair's part or expects no level there.
char scoredLevel(const ModelView &view, const PairView &pair, size_t i, int p)
{
    if (!pair.classes[i])
        return 0;
    const char c = expectedAt(view.vectors[i], pair.admin->columns, p);
    return c == '0' || c == '1' ? c : 0;
}

// The level the test expects at a position of a pair under EXTEST: '0' or '1' when every EXTEST
// vector of the pair's part expects that level (the bias of an AC-coupled receiver leg), 'V' when
// the expectations vary (the leg follows its sender), 0 without an EXTEST vector.
char extestLevel(const ModelView &view, const PairView &pair, int p)
{
    char level = 0;
    for (size_t i = 0; i < view.vectors.size(); ++i) {
        const char c = pair.classes[i] == 1 ? scoredLevel(view, pair, i, p) : 0;
        if (!c)
            continue;
        if (level && level != c)
            return 'V';
        level = c;
    }
    return level;
}

// Whether a defect of the pair alone gives exactly its failures: one leg that reads one level in
// every scored vector (a stuck leg; an open leg reading its pull; an AC-coupled leg that sees no
// edge and reads its bias, which the EXTEST vectors expect of it anyway), or a receiver leg behind
// a bridged coupling capacitor, which follows its sender under EXTEST and reads the edges as
// expected.
bool explainedAlone(const ModelView &view, const PairView &pair)
{
    if (pair.leg < 0)
        return false;
    const int p = pair.leg;
    bool reads[2] = {true, true}; // reads 0, reads 1 throughout
    bool bridged = pair.admin->list >= 3 && (p == 5 || p == 6);
    for (size_t i = 0; i < view.vectors.size(); ++i) {
        const bool fails = pair.failing[i];
        const char expected = scoredLevel(view, pair, i, p);
        if (!expected) {
            if (fails)
                return false;
            continue;
        }
        for (int level = 0; level < 2; ++level)
            reads[level] = reads[level] && fails == (expected != char('0' + level));
        const char sender = pair.classes[i] == 1 ? scoredLevel(view, pair, i, p == 5 ? 0 : 2) : 0;
        bridged = bridged && fails == (sender && sender != expected);
    }
    return reads[0] || reads[1] || bridged;
}

// Where two pairs' failures place a short between a leg of each. The joined legs read one level:
// in every vector that expects them to differ exactly one of them fails, in every vector that
// expects them alike neither does, and in no unscored vector does either fail (Legs). Two receiver
// legs behind coupling capacitors are also joined through the sender legs that drive them: only
// the edges meet there, so the pulsed vectors fail as for joined legs and no EXTEST vector fails,
// whatever levels the receivers' biases give (Senders). The scoring of one pair alone sees neither.
enum class ShortAt { None, Legs, Senders, Either };

ShortAt failLikeAShort(const ModelView &view, const PairView &a, const PairView &b)
{
    if (a.leg < 0 || b.leg < 0)
        return ShortAt::None;
    bool legs = true;
    bool senders = a.admin->list >= 3 && b.admin->list >= 3 && (a.leg == 5 || a.leg == 6) && (b.leg == 5 || b.leg == 6);
    for (size_t i = 0; i < view.vectors.size(); ++i) {
        const bool failA = a.failing[i], failB = b.failing[i];
        const char ea = scoredLevel(view, a, i, a.leg), eb = scoredLevel(view, b, i, b.leg);
        if (!ea || !eb) {
            if (failA || failB)
                return ShortAt::None;
            continue;
        }
        const bool joined = ea == eb ? !failA && !failB : failA != failB;
        legs = legs && joined;
        senders = senders && (a.classes[i] == 2 && b.classes[i] == 2 ? joined : !failA && !failB);
    }
    return legs && senders ? ShortAt::Either : legs ? ShortAt::Legs : senders ? ShortAt::Senders : ShortAt::None;
}

// The net of a leg (value position 1, 2, 5 or 6) and, for a receiver leg, the sender net that
// drives it (empty for a sender leg).
QString legNet(const ErrorAdmin &admin, int leg)
{
    return admin.nets[leg == 1 ? 0 : leg == 2 ? 1 : leg == 5 ? 2 : 3];
}

QString senderOf(const ErrorAdmin &admin, int leg)
{
    return leg == 5 ? admin.nets[0] : leg == 6 ? admin.nets[1] : QString();
}

// The fault of two pairs that fail like a short between a leg of each, with the joined nets in
// name order. Where the short may as well be between the sender legs (no EXTEST vector fails,
// legs of one bias: behind the capacitors only the edges meet, alike on either side) it is named
// at the receivers with the senders as what captures alike; where only the senders fit (legs of
// opposite bias that no EXTEST vector shows joined) it is named at the senders.
bool addShort(std::vector<BrennikFault> &faults, const PairView &a, const PairView &b, ShortAt at, QViXRef *xref)
{
    QString netA = at == ShortAt::Senders ? senderOf(*a.admin, a.leg) : legNet(*a.admin, a.leg);
    QString netB = at == ShortAt::Senders ? senderOf(*b.admin, b.leg) : legNet(*b.admin, b.leg);
    QString senderA = senderOf(*a.admin, a.leg), senderB = senderOf(*b.admin, b.leg);
    if (netB < netA) {
        std::swap(netA, netB);
        std::swap(senderA, senderB);
    }
    const QString also =
        at == ShortAt::Either && !senderA.isEmpty() && !senderB.isEmpty() ? shortAlsoReadAs(senderA, senderB) : QString();
    return addShortFault(faults, xref, netA, netB, also);
}

// The faults of the failing IEEE 1149.6 nets, in first-met order. Two pairs that fail like a short
// between a leg of each are that short. Where each pair's failures are also those of a defect of
// its own (two open senders or capacitors, two legs stuck at their bias, on pairs the test drives
// apart in every vector), the pairs' own defects and the short capture alike: all three are
// reported, each saying so. Every other net gets the defect its own failing vectors score. Per
// admin: whether a fault holds it.
std::vector<bool> addPairFaults(std::vector<BrennikFault> &faults, const ModelView &view,
                                const std::vector<ErrorAdmin> &admins, QViXRef *xref)
{
    std::vector<PairView> pairs;
    for (const ErrorAdmin &admin : admins)
        pairs.push_back(pairView(view, admin));
    std::vector<int> shortWith(admins.size(), -1);
    std::vector<ShortAt> shortAt(admins.size(), ShortAt::None);
    for (size_t a = 0; a < admins.size(); ++a)
        for (size_t b = a + 1; b < admins.size() && shortWith[a] < 0; ++b) {
            const ShortAt at = shortWith[b] < 0 ? failLikeAShort(view, pairs[a], pairs[b]) : ShortAt::None;
            if (at != ShortAt::None) {
                shortWith[a] = int(b);
                shortWith[b] = int(a);
                shortAt[a] = at;
            }
        }
    // The defect a net's own failing vectors score.
    auto addOwn = [&](size_t a) {
        const ErrorAdmin &admin = admins[a];
        std::vector<FailingVector> vectors;
        unsigned failed = 0;
        for (const NetErrorValues &v : admin.vectors) {
            vectors.push_back({v.instructionClass, v.value, v.failed});
            failed |= v.failed;
        }
        const int code = classify(admin.list, admin.noValue, vectors);
        const QString also = defectAlsoReadAs(code, extestLevel(view, pairs[a], 5), extestLevel(view, pairs[a], 6),
                                              pairs[a].senderRead);
        return addFault(faults, xref, code, admin.nets[0], admin.nets[1], admin.nets[2], admin.nets[3], failed, also);
    };
    std::vector<bool> held(admins.size());
    for (size_t a = 0; a < admins.size(); ++a) {
        if (shortWith[a] < 0) {
            held[a] = addOwn(a);
            continue;
        }
        const size_t b = size_t(shortWith[a]);
        if (b < a)
            continue; // reported with its partner
        if (!explainedAlone(view, pairs[a]) || !explainedAlone(view, pairs[b])) {
            held[a] = held[b] = addShort(faults, pairs[a], pairs[b], shortAt[a], xref);
            continue;
        }
        const size_t first = faults.size();
        held[a] = addOwn(a);
        held[b] = addOwn(b);
        const bool shorted = addShort(faults, pairs[a], pairs[b], shortAt[a], xref);
        held[a] = held[a] || shorted;
        held[b] = held[b] || shorted;
        if (faults.size() == first + 3) {
            BrennikFault &own1 = faults[first], &own2 = faults[first + 1], &joined = faults[first + 2];
            const QString net1 = own1.rows.front().texts[ColNet], net2 = own2.rows.front().texts[ColNet];
            const QString defect1 = defectName(own1.code), defect2 = defectName(own2.code);
            own1.also << shortWithAlsoReadAs(defect2, net2, joined.shortNets[0], joined.shortNets[1]);
            own2.also << shortWithAlsoReadAs(defect1, net1, joined.shortNets[0], joined.shortNets[1]);
            joined.also << eachPairAlsoReadAs(defect1, net1, defect2, net2);
        }
    }
    return held;
}

// The inputs of a collection: the SENTHIK model read into the state, the error file parsed and
// checked to come from this test. False after the message that says why.
bool readInputs(BrennikDiagnosis &state, const MessageReporter *reporter, ParserPtr &parser, ErrSource &source)
{
    try {
        state.model = std::make_unique<SenthikData>();
    } catch (const std::bad_alloc &) {
        sendError(reporter, tr("Memory allocation error"));
        return false;
    }
    if (state.model->parse(state.senthikFile, SenthikParseFile, true, true) != 0) {
        for (const QString &text : state.model->GetSyntaxErrors())
            sendError(reporter, text);
        state.model.reset();
        return false;
    }
    const SenthikData &model = *state.model;
    const QByteArray testType(model.header && model.header->test ? model.header->test : "");
    if (testType != "INTER_DOT6") {
        sendError(reporter, tr("SENTHIK file '%1' not '%2' but '%3'")
                                .arg(state.senthikFile, QStringLiteral("INTER_DOT6"), QString::fromLatin1(testType)));
        return false;
    }
    parser.reset(createErrParser(reporter));
    if (!parser)
        return false;
    if (!parser->parse(QFile::encodeName(state.errFile).constData())) {
        sendParserMessages(reporter, parser.get());
        return false;
    }
    if (state.maxErrors >= 1 && parser->getErrorCount() > unsigned(state.maxErrors)) {
        sendError(reporter, tr("No diagnosis: %1 errors in test exceeds maximum %2")
                                .arg(parser->getErrorCount())
                                .arg(state.maxErrors));
        return false;
    }
    const QByteArray errType(parser->getTestType() ? parser->getTestType() : "");
    if (errType != "INTER_DOT6") {
        sendError(reporter, tr("ERR file '%1' not '%2' but '%3'")
                                .arg(state.errFile, QStringLiteral("INTER_DOT6"), QString::fromLatin1(errType)));
        return false;
    }
    // The error file must come from this test: the failing cells of another design or another
    // SENTHIK program would be placed at the wrong nets, or at none.
    source = readErrSource(state.errFile);
    const QString design = state.designName();
    if (!source.design.isEmpty() && !design.isEmpty() && source.design != design) {
        sendError(reporter, tr("ERR file '%1' is of design '%2', not of the SENTHIK file's design '%3'")
                                .arg(state.errFile, source.design, design));
        return false;
    }
    if (!source.senthikName.isEmpty()
        && source.senthikName.compare(baseName(state.senthikFile), Qt::CaseInsensitive) != 0) {
        sendError(reporter, tr("ERR file '%1' is of SENTHIK file '%2', not of '%3'")
                                .arg(state.errFile, source.senthikName, baseName(state.senthikFile)));
        return false;
    }
    return true;
}

// Every record that names a receive cell, with the defects it went into (IEEE 1149.6 nets and
// plain nets): a record none of whose defects becomes a fault is not placed either.
struct Record {
    QString text;
    std::vector<size_t> targets; // admin indexes
    std::vector<int> plain;      // plain net indexes
};

// The failing cells of the error file gathered per net: the admins of the IEEE 1149.6 nets, the
// plain nets, and the records that name no receive cell of the program.
struct Collection {
    std::vector<ErrorAdmin> admins;
    QStringList plainNets;
    std::vector<Record> records;
    unsigned int unplaced = 0;
    QString firstUnplaced;
};

// Records the failing bit of one error record at a receive cell of an IEEE 1149.6 net: the net's
// admin gets the vector's value (once) with the failed position inverted. False after the message
// when the program does not say how the vector drives the part or where the net stands.
bool recordCell(Collection &c, const ModelView &view, const ModelView::Net &net, const QVDot6NetIdentifier &id,
                const QByteArray &part, unsigned int vectorNumber, Record &record, const MessageReporter *reporter)
{
    const ModelView::Vector &vector = view.vectors[vectorNumber - 1];
    int columns[8];
    unsigned noValue = 0;
    valueColumns(view, id, columns, noValue);
    ErrorAdmin *admin = nullptr;
    for (ErrorAdmin &a : c.admins)
        if (a.key == id.getKey())
            admin = &a;
    if (!admin) {
        ErrorAdmin added{selectList(id), id.getKey(), {id.getNet(1), id.getNet(2), id.getNet(5), id.getNet(6)}, {},
                         noValue, {}, part};
        std::copy(columns, columns + 8, added.columns);
        c.admins.push_back(std::move(added));
        admin = &c.admins.back();
    }
    record.targets.push_back(size_t(admin - c.admins.data()));
    const ModelView::Config *config = view.config(vector.config);
    if (!config) {
        sendError(reporter, tr("Config %1 not found in SENTHIK file").arg(QString::fromLatin1(vector.config)));
        return false;
    }
    const QByteArray instruction = config->instruction(part);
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
        std::string value(8, 'X');
        for (int p = 0; p < 8; ++p)
            value[size_t(p)] = expectedAt(vector, columns, p);
        admin->vectors.push_back({vectorNumber, instructionClass(instruction), value, 0u});
        values = &admin->vectors.back();
    }
    // A failed position holds the inverse of the expected value, however many error records name
    // it: two receive cells of one net failing together must not restore the expected value and
    // hide the failure.
    if (!(values->failed & (1u << position))) {
        values->failed |= 1u << position;
        char &ch = values->value[size_t(position)];
        ch = invertedValue(ch);
    }
    return true;
}

// Walks the error records and places each at the receive cells it names. False after the message
// when a record cannot be read against the program.
bool collectRecords(Collection &c, const ModelView &view, QViErrParser &parser, QViXRef *xref,
                    const MessageReporter *reporter)
{
    for (bool more = parser.firstError(); more; more = parser.nextError()) {
        const unsigned int vectorNumber = parser.getVectorNumber();
        if (vectorNumber < 1 || vectorNumber > view.vectors.size()) {
            sendError(reporter, tr("Error vector %1 from ERR file not found in SENTHIK file").arg(vectorNumber));
            return false;
        }
        // The record names the cell by its part (a hand-written error file) or by the net the
        // cell senses (the result decoder prints the net that the compiler's BRC file gives as
        // the cell's name): either way the TAP and the cell number place it.
        const QByteArray name(parser.getPartName() ? parser.getPartName() : "");
        const unsigned int cellNumber = parser.getCellNumber();
        const unsigned int tap = parser.getTapNumber();
        Record record{QStringLiteral("VECTOR %1 TAP%2 %3 %4")
                          .arg(vectorNumber)
                          .arg(tap)
                          .arg(QString::fromLatin1(name))
                          .arg(cellNumber),
                      {}, {}};
        bool placed = false;
        for (const ModelView::Net &net : view.nets) {
            bool identified = false;
            QVDot6NetIdentifier id;
            const bool netNamed = net.name == QLatin1String(name);
            for (const SenthikAccessLine *cell : net.cells) {
                if (cell->accessType != senthikAccessTypeCode("R") || cell->channel != tap
                    || cell->cellNumber != cellNumber || !(netNamed || sameText(cell->partName, name.constData())))
                    continue;
                placed = true;
                if (!identified) {
                    xref->getDot6NetIdentifier(net.name, id, 0);
                    identified = true;
                }
                if (id.isEmpty()) {
                    if (!c.plainNets.contains(net.name))
                        c.plainNets << net.name;
                    record.plain.push_back(int(c.plainNets.indexOf(net.name)));
                    continue;
                }
                const QByteArray part(cell->partName ? cell->partName : "");
                if (!recordCell(c, view, net, id, part, vectorNumber, record, reporter))
                    return false;
                // Several access cells of the net may name the same register cell (one per access
                // id, say): the bit is counted at the first.
                break;
            }
        }
        if (!placed && !c.unplaced++)
            c.firstUnplaced = record.text;
        if (placed)
            c.records.push_back(std::move(record));
    }
    return true;
}

} // namespace

bool BrennikDiagnosis::collectDefects(const MessageReporter *reporter, QViXRef *xref)
{
    faults.clear();
    incomplete.clear();
    model.reset();
    ParserPtr parser;
    ErrSource source;
    if (!readInputs(*this, reporter, parser, source))
        return false;
    const ModelView view(*model);
    Collection c;
    if (!collectRecords(c, view, *parser, xref, reporter))
        return false;
    // A failed test whose failures cannot all be placed is no pass, nor a whole diagnosis. Records
    // that name no cell at all (the WATCHDOG line of a stopped run, whose results are incomplete)
    // are such failures too: without them a run stopped before its first failing vector would read
    // as "No defects - test passed".
    const unsigned int others = parser->getSecondErrorCount();
    const unsigned int total = parser->getErrorCount() + others;
    QStringList notPlaced;
    if (c.unplaced || others)
        notPlaced << tr("Diagnosis incomplete: %1 of %2 error records in ERR file '%3' name no receive cell of "
                        "SENTHIK file '%4' (first: %5)")
                         .arg(c.unplaced + others)
                         .arg(total)
                         .arg(errFile, senthikFile, c.unplaced ? c.firstUnplaced : source.firstOther);

    const std::vector<bool> adminFault = addPairFaults(faults, view, c.admins, xref);
    std::vector<bool> plainFault(size_t(c.plainNets.size()));
    for (qsizetype n = 0; n < c.plainNets.size(); ++n)
        plainFault[size_t(n)] = addFault(faults, xref, 64, c.plainNets[n], QString(), QString(), QString());
    // A record whose defects have no pin in the cross-reference file is left out of every report:
    // beside defects that are reported it makes the diagnosis incomplete too.
    unsigned int pinless = 0;
    QString firstPinless;
    for (const Record &record : c.records) {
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
        if (c.unplaced || others) {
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
