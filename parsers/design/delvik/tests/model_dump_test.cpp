// Whole-model dumps of NIF, DIF, BIL and MIF files against recorded hashes.
//
// Each case generates a file (a fixed pseudo-random mix of every statement form, words that are
// keywords, quoted and empty strings, ranges, the pin-pair shapes, repeated names, and in some
// cases syntax errors), parses it and dumps everything the interfaces show: messages, every field
// of every record with null and empty strings told apart, lookups and a clone. The recorded SHA-256
// of each dump pins the model down byte for byte, so that a change in how the readers build their
// records (allocation, string sharing, the checks) cannot change what they hand out.
//
// DELVIK_DUMP_DIR set: the dumps are also written there (to see what differs).
#include "delviktestsupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QTextStream>

#include <cstdint>
#include <functional>

namespace {

// A fixed sequence of numbers, the same on every platform.
class Sequence
{
public:
    // The product is taken in 32 bits and wraps, which is well defined for unsigned numbers.
    // Neighbouring seeds start far apart: 1 gives 2654435762 and 2 gives 1013904227.
    explicit Sequence(std::uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    // Returns 0 to n - 1; n must be greater than zero. Every call moves the state on, so a call
    // added, removed or moved in a generator changes the choices after it, and with them the
    // recorded hashes.
    int below(int n)
    {
        // A linear congruential step that wraps at 64 bits. The low bits of such a sequence repeat
        // after short periods, so the next line uses only the upper 31.
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return int((m_state >> 33) % std::uint64_t(n));
    }
    // The array is taken by reference so that its length is deduced and the index cannot run past
    // its end.
    template <std::size_t N>
    const char *pick(const char *const (&options)[N])
    {
        return options[below(int(N))];
    }

private:
    std::uint64_t m_state;
};

QByteArray num(int n)
{
    return QByteArray::number(n);
}

// A word that may name a net, a component or a pin: plain, keyword-like, quoted or odd.
QByteArray word(Sequence &s, bool quotes, const char *const *keywords, int keywordCount)
{
    // The numbered cases come up once in ten each, and plain NET_ names fill the other six.
    switch (s.below(10)) {
    case 0:
        return keywords[s.below(keywordCount)];
    case 1:
        return quotes ? "\"q " + num(s.below(50)) + "\"" : "X" + num(s.below(30));
    case 2:
        // The second draw is made only when quotes are allowed, so about one word in thirty is
        // then an empty quoted string.
        return quotes && s.below(3) == 0 ? QByteArray("\"\"") : "n" + num(s.below(20));
    case 3:
        // A name such as -3Z begins with the sign that stands alone in range references.
        return "-" + num(s.below(9)) + "Z";
    default:
        return "NET_" + num(s.below(400));
    }
}

// A null version leaves the version line out. Otherwise the text is written as given, so a quoted
// version brings its own quotes in the argument.
QByteArray nifText(std::uint32_t seed, int statements, const char *version, bool errors)
{
    static const char *const keywords[] = {"PWR", "GND", "YES", "no", "D", "s", "REM", "A", "EQ", "DISC", "pwrneg"};
    static const char *const levels1[] = {"D0", "D1", "D 0", "D 1", "S0", "S1", "S 1", "GND", "PWR", "REM", "R"};
    static const char *const levelsX[] = {"A0", "A1", "A 0", "a 1", "PWRNEG", "PWRREF", "DISC", "D 01", "S 00"};
    Sequence s(seed);
    QByteArray t = "! generated\n";
    if (version)
        t += QByteArray("NIFVERSION ") + version + "\n";
    // In these files each reference has a device before the name. Any version that starts with a
    // quote counts as version 2 here, so "1.0" in quotes would too.
    const bool v2 = version && (version[0] == '2' || version[0] == '"');
    // Builds one side of a statement: the device where needed, the name, and for a range one of
    // four endings. A range may run downwards, such as 7:2, since its two numbers are drawn
    // independently.
    auto ref = [&](bool range) {
        QByteArray r;
        if (v2)
            r += (s.below(4) ? "U" + num(s.below(60)) : QByteArray("\"dev x\"")) + " ";
        r += word(s, v2, keywords, int(std::size(keywords)));
        if (range) {
            switch (s.below(4)) {
            case 0: r += " " + num(s.below(8)) + ":" + num(s.below(8)) + " " + word(s, v2, keywords, 3); break;
            case 1: r += " " + num(s.below(8)) + " -"; break;
            case 2: r += " - " + word(s, v2, keywords, 3); break;
            default: r += " - -"; break;
            }
        }
        return r;
    };
    for (int i = 0; i < statements; ++i) {
        // The comment holds ";" and "=" to show that neither has a meaning there.
        if (s.below(40) == 0)
            t += "! comment " + num(i) + " with ; and = in it\n";
        // qstrcmp accepts a null version and finds it different from "1.1", so files without a
        // version line get these statements too. The draw comes first and is made for every
        // version.
        if (s.below(60) == 0 && qstrcmp(version, "1.1") != 0) { // no YES or N in 1.1
            t += QByteArray("PRIMARY_IO ") + (s.below(2) ? "YES" : "n") + ";\n";
            continue;
        }
        const bool range = s.below(3) == 0;
        t += ref(range);
        switch (s.below(6)) {
        // The right side can be a range only if the left side is one, and then in half of the
        // cases.
        case 0: t += " = " + ref(range && s.below(2)); break;
        case 1: t += " = NOT " + ref(range && s.below(2)); break;
        case 2: t += " EQ " + ref(range && s.below(2)); break;
        case 3: t += QByteArray(" ") + s.pick(levelsX); break;
        // Takes two of the six outcomes, so these levels come up twice as often as any other
        // ending.
        default: t += QByteArray(" ") + s.pick(levels1); break;
        }
        // Either a number too large for 32 bits or a stray colon, before the ";" that ends the
        // statement. Without errors nothing is drawn here.
        if (errors && s.below(300) == 0)
            t += s.below(2) ? " 99999999999" : " :";
        // One statement in eight ends without a line feed, so the next one starts on the same
        // line.
        t += s.below(8) ? ";\n" : " ;  ";
    }
    return t;
}

// Used as names, in mixed case, to show that a keyword can stand where a name is expected.
const char *const kDifKeywords[] = {"R", "t", "X", "P", "B", "C", "BB", "bp", "BG", "ISC7", "RXM1",
                                    "BYPASS", "highz", "INSTANCE", "cell", "R_PACK", "MODEL", "model_group"};

// One word in twelve is a keyword, one a quoted text with a blank and one an empty string. The
// rest are RES0 to RES299, few enough to repeat.
QByteArray difWord(Sequence &s)
{
    switch (s.below(12)) {
    case 0: return kDifKeywords[s.below(int(std::size(kDifKeywords)))];
    case 1: return "\"c " + num(s.below(40)) + "\"";
    case 2: return "\"\"";
    default: return "RES" + num(s.below(300));
    }
}

// With a version line the name after the first name is left out now and then (always there when
// bothNames is set).
QByteArray itemBody(Sequence &s, bool versionLine, bool bothNames = false)
{
    QByteArray t = s.below(2) ? "CELL " : "instance ";
    t += difWord(s);
    // Without bothNames one item in five lacks its second name, which is a syntax error at the
    // ";". So a DIF file with a version line has errors even when the errors argument is false.
    if (versionLine && (bothNames || s.below(5)))
        t += " " + difWord(s);
    return t;
}

// Pin pairs in one of the three shapes (with some odd texts after the first pair).
QByteArray pinPairs(Sequence &s, const char *separators, bool errors)
{
    // One separator is drawn for all pairs of a pack or model. The list of separators must not be
    // empty, because below() cannot take zero.
    const char sep = separators[s.below(int(qstrlen(separators)))];
    const int shape = s.below(3);
    QByteArray t;
    const int pairs = 1 + s.below(4);
    for (int p = 0; p < pairs; ++p) {
        // A first pin is now and then a quoted text, so that a separator can follow directly after
        // a closing quote.
        const QByteArray a = s.below(9) ? num(1 + s.below(12)) : QByteArray("\"pa\""),
                         b = s.below(9) ? num(1 + s.below(12)) : QByteArray("B") + num(s.below(3));
        if (shape == 0) {
            // The first pair is always regular, because it sets the shape for the others. A later
            // one may have no separator or two: with "-", a = 3 and b = 7 it is written as 3 or as
            // -7-3.
            if (p > 0 && s.below(10) == 0)
                t += " " + (s.below(2) ? a : QByteArray(1, sep) + b + QByteArray(1, sep) + a);
            else
                t += " " + a + sep + b;
        } else if (shape == 1) {
            // Both halves of this shape can occur in one pack: "3- 7" next to "3 -7".
            t += s.below(2) ? " " + a + sep + " " + b : " " + a + " " + sep + b;
        } else {
            t += " " + a + " " + sep + " " + b;
        }
    }
    // Replaces all the pairs, so that the text with two separators comes first. In that place it
    // is an error of shape and not a pin that is kept as it stands.
    if (errors && s.below(50) == 0)
        t = " " + QByteArray(1, sep) + "1" + sep + "2";
    return t;
}

QByteArray difText(std::uint32_t seed, int lines, bool versionLine, bool errors)
{
    static const char *const types[] = {"", "P ", "R ", "t ", "X ", "B ", "c "};
    Sequence s(seed);
    QByteArray t = "! generated\n";
    if (versionLine)
        t += "DIFVERSION 1.2\n";
    for (int i = 0; i < lines; ++i) {
        // About 500 packs in 4000 lines share the names RP0 to RP149, so many names repeat and the
        // uniqueness check has much to report.
        if (s.below(8) == 0) {
            t += "R_PACK ";
            if (versionLine)
                t += difWord(s) + " ";
            t += (s.below(20) ? "RP" + num(s.below(150)) : QByteArray("\"\"")) + pinPairs(s, "-", errors) + "\nEND_R_PACK\n";
            continue;
        }
        t += QByteArray(s.pick(types)) + itemBody(s, versionLine);
        if (errors && s.below(200) == 0)
            t += " :";
        t += ";\n";
    }
    return t;
}

QByteArray bilText(std::uint32_t seed, int lines, bool versionLine, bool errors)
{
    // Hides the function of the same name and always asks for both names, so that the items of a
    // BIL file are not cut short by a missing one.
    const auto itemBody = [](Sequence &s, bool versionLine) { return ::itemBody(s, versionLine, true); };
    static const char *const instructions[] = {"BYPASS", "HIGHZ", "EXTEST", "\"clamp x\""};
    // Lower case, one and two digits, and one number far beyond the range of int.
    static const char *const programs[] = {"ISC2001", "ISC12", "RXM4", "RXM10", "rxm31", "RXM99999999999", "isc0"};
    Sequence s(seed);
    QByteArray t;
    if (versionLine)
        t += "BILVERSION \"2\"\n";
    for (int i = 0; i < lines; ++i) {
        switch (s.below(5)) {
        case 0: t += "BB " + itemBody(s, versionLine) + ";\n"; break;
        case 1: t += "BP " + itemBody(s, versionLine) + " " + s.pick(instructions) + ";\n"; break;
        case 2: {
            // Half of these statements have a parameter, and half of those a second one after a
            // colon.
            t += "BG " + itemBody(s, versionLine) + " " + s.pick(programs);
            if (s.below(2)) {
                t += " " + difWord(s);
                if (s.below(2))
                    t += ":" + difWord(s);
            }
            t += ";\n";
            break;
        }
        default: t += QByteArray(s.below(2) ? "X " : "") + itemBody(s, versionLine) + ";\n"; break;
        }
        // An extra statement without the instruction that every other BP line has. It follows the
        // regular statement and does not replace it.
        if (errors && s.below(200) == 0)
            t += "BP CELL x ;\n";
    }
    return t;
}

QByteArray mifText(std::uint32_t seed, int groups, bool errors)
{
    Sequence s(seed);
    QByteArray t;
    for (int g = 0; g < groups; ++g) {
        t += "MODEL_GROUP " + (s.below(15) ? "grp" + num(s.below(200)) : QByteArray("\"\"")) + "\n";
        // 0 to 3 models, so about a quarter of the groups are empty. The model names come from 500
        // numbers for some 4500 models, which makes repeated names certain.
        const int models = s.below(4);
        for (int m = 0; m < models; ++m)
            t += "  MODEL " + (s.below(25) ? "M" + num(s.below(500)) : QByteArray("\"\"")) + pinPairs(s, "-=>~", errors) +
                 " END_MODEL\n";
        t += "END_MODEL_GROUP\n";
    }
    return t;
}

// ---------------------------------------------------------------------------------------------

class Dump
{
public:
    // A null string is written as ~ and an empty one as "", two values that compare equal in Qt
    // and would otherwise look the same in the dump.
    Dump &operator<<(const QString &text)
    {
        if (text.isNull())
            m_text += QStringLiteral("~");
        else
            m_text += QLatin1Char('"') + text + QLatin1Char('"');
        m_text += QLatin1Char(' ');
        return *this;
    }
    // Labels go in without quotes or a blank after them, so a label brings its own blank where one
    // is needed.
    Dump &operator<<(const char *label)
    {
        m_text += QLatin1String(label);
        return *this;
    }
    Dump &operator<<(int value)
    {
        m_text += QString::number(value) + QLatin1Char(' ');
        return *this;
    }
    // Without this overload a bool would be promoted to int and written as 0 or 1, no different
    // from a number.
    Dump &operator<<(bool value) { return *this << (value ? "T " : "F "); }
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

template <class Parser>
void dumpMessages(Dump &d, const Parser &parser)
{
    // The count is written next to the messages themselves, so a count that disagrees with the
    // list changes the hash.
    d << "messages " << parser.messageCount() << "\n";
    for (const QString &m : messagesOf(parser))
        d << m << "\n";
}

void dumpItem(Dump &d, const qviDifItem *item)
{
    d << "item " << item->type() << item->name() << item->firstName() << item->hasName() << item->isCell()
      << item->isInstance() << item->isType(2) << "\n";
}

void dumpPackage(Dump &d, const qviDifPackage *package)
{
    d << "package " << package->name() << package->firstName() << package->group() << package->hasName()
      << package->hasFirstName() << package->hasGroup() << package->pinPairCount() << "\n";
    for (const qviDifPinPair *pair : walk(package->pinPairsBegin(), package->pinPairsEnd()))
        d << "  pair " << pair->kind() << pair->firstPin() << pair->secondPin() << pair->hasFirstPin()
          << pair->hasSecondPin() << pair->isKind(1) << "\n";
}

QString dumpNif(const QString &path)
{
    auto parser = newNif();
    Dump d;
    // Since C++17 the operands of << are evaluated from left to right, so parse() has run before
    // the other calls on this line read its results. The other dumps with parse() in such a chain
    // need the same order.
    d << parser->parse(path) << parser->isVersion2() << parser->hasExtendedKeywords() << parser->itemCount() << "\n";
    dumpMessages(d, *parser);
    for (const qviNifItem *item : walk(parser->itemsBegin(), parser->itemsEnd())) {
        d << "item " << item->kind() << item->isKind(8) << item->sourceName() << item->sourceDevice()
          << item->targetName() << item->targetDevice() << item->sourceText() << item->targetText()
          << item->sourceForm() << item->targetForm() << item->hasSourceName() << item->hasSourceDevice()
          << item->hasTargetName() << item->hasTargetDevice() << item->sourceIsRange() << item->sourceIsName()
          << item->sourceCount();
        // A count of 2 asks for the members -1, 0, 1 and 2, a count of 8 for -1 to 3. An index
        // below zero is thus covered for every item, and a long range adds no more than five
        // lookups of each side.
        for (int i = -1; i <= qMin(item->sourceCount(), 3); ++i)
            d << item->sourceMember(i) << item->targetMember(i);
        d << "\n";
    }
    return d.text();
}

QString dumpDif(const QString &path)
{
    auto parser = newDif();
    Dump d;
    d << parser->parse(path) << parser->hasVersion() << parser->itemCount() << parser->packageCount() << "\n";
    dumpMessages(d, *parser);
    for (const qviDifItem *item : walk(parser->itemsBegin(), parser->itemsEnd()))
        dumpItem(d, item);
    for (const qviDifPackage *package : walk(parser->packagesBegin(), parser->packagesEnd()))
        dumpPackage(d, package);
    // The numbers run to 154, while the generator stops at RP149, so the last name is certain to
    // be missing.
    for (int i = 0; i < 160; i += 7) {
        const qviDifPackage *byName = parser->findPackage(QStringLiteral("RP%1").arg(i));
        const qviDifPackage *byBoth = parser->findPackage(QStringLiteral("RES%1").arg(i), QStringLiteral("RP%1").arg(i));
        // -1 stands for "not found", which a pack without pairs (0) could not be confused with.
        d << "find " << i << (byName ? byName->pinPairCount() : -1) << (byBoth ? byBoth->pinPairCount() : -1) << "\n";
    }
    return d.text();
}

QString dumpBil(const QString &path)
{
    auto parser = newBil();
    Dump d;
    // The lists are dumped one after another, so the order of statements that land in different
    // lists does not show in the hash.
    d << parser->parse(path) << parser->hasVersion() << parser->itemCount() << parser->bypassCount()
      << parser->programCount() << parser->bothCount() << "\n";
    dumpMessages(d, *parser);
    for (const qviDifItem *item : walk(parser->itemsBegin(), parser->itemsEnd()))
        dumpItem(d, item);
    for (const qviBilBypass *e : walk(parser->bypassesBegin(), parser->bypassesEnd()))
        d << "bypass " << e->mode() << e->name() << e->firstName() << e->instruction() << e->hasName() << e->isCell()
          << e->isInstance() << e->isMode(3) << e->isInstruction(QStringLiteral("EXTEST")) << "\n";
    for (const qviBilProgram *e : walk(parser->programsBegin(), parser->programsEnd()))
        d << "program " << e->programType() << e->programIndex() << e->name() << e->firstName() << e->parameter()
          << e->subParameter() << e->hasName() << e->isCell() << e->isInstance() << e->hasParameter()
          << e->hasSubParameter() << e->isProgramType(2) << e->isProgramIndex(10) << "\n";
    for (const qviBilBoth *e : walk(parser->bothsBegin(), parser->bothsEnd()))
        d << "both " << e->name() << e->firstName() << e->hasName() << e->isCell() << e->isInstance() << "\n";
    return d.text();
}

// Not const, because firstModel() and nextModel() move the parser's position. Source and clone
// both go through this function, so their parts of the dump can be compared directly.
QString dumpMifModels(QViMifParser &parser)
{
    Dump d;
    d << parser.hasVersion() << parser.itemCount() << "\n";
    dumpMessages(d, parser);
    for (const qviDifPackage *model : walk(parser.itemsBegin(), parser.itemsEnd()))
        dumpPackage(d, model);
    // Visits the models by position, after the walk by nodes above, so that both ways through the
    // list are recorded.
    for (qviDifPackage *model = parser.firstModel(); model; model = parser.nextModel())
        d << model->name();
    d << "\n";
    for (int i = 0; i < 500; i += 11) {
        const QString name = QStringLiteral("M%1").arg(i);
        const qviDifPackage *a = parser.findModel(name);
        const qviDifPackage *b = parser.findModelByName(name);
        // The group is null, written as ~, when no model has the name. The comparison is true in
        // that case as well, since both lookups return null.
        d << "find " << i << (a ? a->group() : QString()) << (a == b) << "\n";
    }
    return d.text();
}

QString dumpMif(const QString &path)
{
    auto parser = newMif();
    const bool ok = parser->parse(path);
    // The result of parse() is added here and not in dumpMifModels(), because a clone has no such
    // result. The walk by position has reached its end before clone() is called, but the dump of
    // the copy starts again with firstModel().
    QString text = QStringLiteral("%1\n").arg(ok) + dumpMifModels(*parser);
    Owned<QViMifParser> copy(parser->clone());
    parser.reset(); // the copy stands alone
    return text + QStringLiteral("clone\n") + dumpMifModels(*copy);
}

struct DumpCase
{
    // Serves as file name and as part of the test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char *name;
    // A function and not the text itself, so that a file is generated only when its test runs.
    std::function<QByteArray()> text;
    QString (*dump)(const QString &path);
    // Lower-case hex, as toHex() writes it, since the texts are compared character by character.
    const char *sha256;
};

class ModelDump : public DelvikFiles, public ::testing::WithParamInterface<DumpCase>
{
};

TEST_P(ModelDump, MatchesTheRecordedDump)
{
    const DumpCase &c = GetParam();
    const QByteArray input = c.text();
    const QByteArray bytes = c.dump(write(input, QString::fromLatin1(c.name) + QStringLiteral(".txt"))).toUtf8();
    // An empty variable counts as not set. The files are written before the comparison, so they
    // are there whether the test passes or fails.
    if (const QByteArray dir = qgetenv("DELVIK_DUMP_DIR"); !dir.isEmpty()) {
        const QString base = QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(c.name);
        // The folder has to exist already, since QFile does not create it. If a file cannot be
        // opened, nothing is reported and the hash is still checked.
        QFile in(base + QStringLiteral(".txt")), out(base + QStringLiteral(".dump"));
        if (in.open(QIODevice::WriteOnly) && out.open(QIODevice::WriteOnly)) {
            in.write(input);
            out.write(bytes);
        }
    }
    // The size in the failure message gives a first hint whether records were lost or only
    // changed.
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString(), c.sha256)
        << c.name << ": " << bytes.size() << " bytes of dump";
}

// Each case has a seed of its own. A hash belongs to the generator, its arguments and the dump
// format together, so a change to any of them needs new hashes for the cases that use it. The
// function at the end puts the name of the case into the test name in place of its index.
INSTANTIATE_TEST_SUITE_P(
    Readers, ModelDump,
    ::testing::Values(
        DumpCase{"nif_none", [] { return nifText(1, 4000, nullptr, false); }, dumpNif,
                 "05aaac9cc7045c6476db27ba09506cc60b4ddfbda2f1f87b0c4414258ca32262"},
        DumpCase{"nif_11", [] { return nifText(2, 4000, "1.1", false); }, dumpNif,
                 "786e2d87bde4d21f4b6950f8385529a660630fd261f8c12004e70ea6682a5ec2"},
        DumpCase{"nif_20", [] { return nifText(3, 4000, "2.0", false); }, dumpNif,
                 "4760aa6d13733d627d30d4902decff665730183695c2fb12378cc577e7bc6ee3"},
        DumpCase{"nif_21_errors", [] { return nifText(4, 4000, "\"2.1\"", true); }, dumpNif,
                 "fcc5562cb30578040ac77e26cd4b71c3d32eaf74d25b4a2d93de78d2f19d2511"},
        DumpCase{"nif_10_errors", [] { return nifText(5, 3000, "1.0", true); }, dumpNif,
                 "a260fba934e030272d1c2ba2a8879475c19c3ed5c38ab780fa818bf7f09b0988"},
        DumpCase{"dif_plain", [] { return difText(6, 4000, false, false); }, dumpDif,
                 "2ee241851d77533bf7047831341ae5ad09d0a5aab40c7f2704b8e8dd8748de24"},
        DumpCase{"dif_version", [] { return difText(7, 4000, true, false); }, dumpDif,
                 "5fdc67da7e7034a74a588b6a3316775a1e3474606e75ac0e4e328c1c4809dce9"},
        DumpCase{"dif_errors", [] { return difText(8, 3000, true, true); }, dumpDif,
                 "6ec82004cfc4fc3d279d0208de676bb4ebcfdfbd5ce8fe876e1667000354a68e"},
        DumpCase{"bil_plain", [] { return bilText(9, 4000, false, false); }, dumpBil,
                 "889cd7d1a10a8943c069955e56f0751ac2842f9e981c41268da0a933be39ea18"},
        DumpCase{"bil_version", [] { return bilText(13, 4000, true, false); }, dumpBil,
                 "b7fd53f54bf603b7ab372f647e8db42e11743d6e9213115b05aca5af0dcbdb5d"},
        DumpCase{"bil_version_errors", [] { return bilText(10, 3000, true, true); }, dumpBil,
                 "15f1cc7ca974086a9e39a2f4c382fd8ce0d885b0bf2319523b3725dc259d8bd7"},
        DumpCase{"mif", [] { return mifText(11, 3000, false); }, dumpMif,
                 "3e0090d7fa2528170f9ca1794ddbf596a272dbed59a2a9c1d7ebe5de83116017"},
        DumpCase{"mif_errors", [] { return mifText(12, 3000, true); }, dumpMif,
                 "35463dac5d466ac1fbe004c24a0a3c403540e1113ef5f1e8b7c37ea2975ecd8e"}),
    [](const ::testing::TestParamInfo<DumpCase> &info) { return std::string(info.param.name); });

} // namespace
