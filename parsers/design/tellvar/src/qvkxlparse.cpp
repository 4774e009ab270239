// QVKxlParse: the KXL parser object over one netlist database.
//
// Texts from files and callers reach the database's printf-style senders only as "%s"
// arguments. delvik and vendrel are loaded by name through the platform's loader, beside this
// library first, then in BST64/VOV32, never from the current folder.
#include "qvikxlparse.h"

#include "delvik/delvik.h"
#include "messagesink.h"
#include "nldb.h"
#include "normalizepath.h"
#include "nldb_messages.h"
#include "qvkxlparse_internal.h"
#include "vendrel/vendrel.h"

#include <qvplatform/library.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <new>

namespace {

// Latin-1 form of a name; a null string gives a null pointer ("no key").
class Key
{
public:
    // The null test is made on the QString because toLatin1 turns both a null and an empty string
    // into bytes whose constData is an empty text. Key(QString()).p() is therefore nullptr, while
    // Key("").p() points to "".
    explicit Key(const QString &text) : m_null(text.isNull()), m_bytes(text.toLatin1()) {}
    // The pointer belongs to m_bytes and dies with the Key. In a call such as
    // NLDB_SelectNetByID(db, Key(name).p()) the temporary lives until the end of the full
    // expression, which is long enough; a pointer kept beyond that needs a named Key, as in
    // connectComponentSeries.
    const char *p() const { return m_null ? nullptr : m_bytes.constData(); }

private:
    bool m_null;
    QByteArray m_bytes;
};

// The counterpart of Key: a null pointer from the database becomes a null QString, so "no value"
// survives the way out as well as the way in.
QString fromDb(const char *text) { return text ? QString::fromLatin1(text) : QString(); }

// The first of stem_0, stem_1, ... that is not taken.
template <class Taken>
QString firstFreeName(const QString &stem, Taken &&taken)
{
    QString name;
    // Counting starts at 0 on each call, so with stem_0 and stem_1 taken the result is stem_2. The
    // callers here test with a database select, which means a hit can move the current item; the
    // loop ends on a miss, and the caller then creates the item under the free name.
    for (qint64 counter = 0;; ++counter) {
        name = stem + QLatin1Char('_') + QString::number(counter);
        if (!taken(Key(name)))
            return name;
    }
}

QString tr(const char *text) { return QCoreApplication::translate(nullptr, text); }

// Interface port-type code -> stored code and direction (0: not written).
struct TypeCode {
    // Two codings of a port type meet here: the interface counts 1 to 18, while the database keeps
    // its own numbers. A direction of 0 tells definePartPin to leave the direction of the port
    // alone.
    int stored;
    int direction;
};
// Indexed by the interface code. Code 8, for instance, is stored as 4 with direction 3, and code
// 11 is stored as 18 with no direction. Entry 0 fills the place of the unused code 0, so that no
// offset is needed. A change here has to be mirrored in fromStored.
const TypeCode kToStored[19] = {{0, 0},  {10, 1}, {11, 2}, {9, 1},  {12, 1}, {13, 1}, {1, 1},
                                {2, 2},  {4, 3},  {40, 1}, {41, 2}, {18, 0}, {43, 0}, {19, 1},
                                {7, 1},  {8, 1},  {44, 1}, {45, 1}, {46, 2}};

// A code outside 1 to 18 gives {0, 0} and the table is not read, so a bad code from a caller
// cannot index past its end.
TypeCode toStored(int code) { return (code >= 1 && code <= 18) ? kToStored[code] : TypeCode{0, 0}; }

// The reverse of kToStored, but wider: stored 20 reads as 7 like stored 2, and stored 42 reads as
// 10 like stored 41. Reading a type and writing it back may thus change the stored number (20
// gives 7, which is written as 2). A number not listed reads as 0.
int32_t fromStored(uint32_t stored)
{
    switch (stored) {
    case 10: return 1;
    case 11: return 2;
    case 9: return 3;
    case 12: return 4;
    case 13: return 5;
    case 1: return 6;
    case 2: case 20: return 7;
    case 4: return 8;
    case 40: return 9;
    case 41: case 42: return 10;
    case 18: return 11;
    case 43: return 12;
    case 19: return 13;
    case 7: return 14;
    case 8: return 15;
    case 44: return 16;
    case 45: return 17;
    case 46: return 18;
    default: return 0;
    }
}

// Directions have the same numbers on both sides; a value outside 1 to 3 reads as 0.
int32_t readDirection(uint32_t d) { return (d >= 1 && d <= 3) ? int32_t(d) : 0; }

// Part and component type bit for a DIF item type. importNifDif lets types 2 and 3 through: 2
// gives 0x40, the type of the resistor joins, and 3 gives 0x20, the type of the transparent joins.
uint32_t difDeviceBit(int type)
{
    switch (type) {
    case 1: return 0x4;
    case 2: return 0x40;
    case 3: return 0x20;
    case 4: return 0x2;
    case 5: return 0x1;
    case 6: return 0x800;
    default: return 0;
    }
}

// Net type bit for a NIF item kind. importNifDif lets kinds 7 to 12 through; 7 to 10 give the bits
// that setNetGround, setNetPower, setNetPowerNeg and setNetPowerRef set, and 11 and 12 both give
// 0x800, which is kNoJoin.
uint32_t nifNetBit(int kind)
{
    switch (kind) {
    case 1: return 0x4000000;
    case 2: return 0x8000000;
    case 3: return 0x10;
    case 4: return 0x20;
    case 5: return 0x40;
    case 6: return 0x80;
    case 7: return 0x8;
    case 8: return 0x4;
    case 9: return 0x1000000;
    case 10: return 0x2000000;
    case 11: case 12: return 0x800;
    default: return 0;
    }
}

// A reader library kept loaded for the rest of the process once found. A library that is not
// there is looked for again at every import.
void *resolveFrom(const char *library, const char *symbol)
{
    // Both objects are allocated once, on the first call, and are not deleted: the parsers made by
    // these libraries run code inside them, so the libraries have to stay loaded as long as such a
    // parser may exist.
    static qvp::Library *delvik = new qvp::Library();
    static qvp::Library *vendrel = new qvp::Library();
    // The first letter alone picks the object: 'd' is delvik and any other name falls to vendrel.
    // A third library would need its own object and test here, or it would share the one of
    // vendrel.
    qvp::Library *lib = (library[0] == 'd') ? delvik : vendrel;
    if (!lib->isLoaded() && !lib->load(library))
        return nullptr;
    return lib->resolve(symbol);
}

// A library that does not load and a symbol that is not found both come out as a null function
// pointer, so callers need one test before they call it. Proc must match the signature of the
// exported function, as the cast checks nothing.
template <class Proc>
Proc factory(const char *library, const char *symbol)
{
    return reinterpret_cast<Proc>(resolveFrom(library, symbol));
}

QString libraryFile(const char *name) { return QString::fromStdString(qvp::libraryFileName(name)); }

bool isPlainFile(const QString &path)
{
    // An empty path is what beside gives when no file has been loaded, so it counts as "no such
    // file". A directory with a matching name is turned down by the isFile test.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// Net type bit that keeps a net out of joins. NIF kinds 11 and 12 set it, and currentPortNet,
// wireSide, connectBoardPort and importAdp give up on a net that has it.
constexpr uint32_t kNoJoin = 0x800;

// The database's checks ask for all bits of a mask; these ask for any of them.
bool netHasAny(NldbDatabase *db, uint32_t bits) { return NLDB_CheckCurrentNet(db) && (NLDB_GetCurrentNetType(db) & bits) != 0; }
// False when no terminal is current, so the type is not read without one. With the mask 0x40 |
// 0x80, a terminal that has just 0x80 passes here, while a test for all bits would turn it down.
bool terminalHasAny(NldbDatabase *db, uint32_t bits)
{
    return NLDB_CheckCurrentTerminal(db) && (NLDB_GetCurrentTerminalType(db) & bits) != 0;
}

} // namespace

class QVKxlParse final : public QViKxlParse
{
public:
    explicit QVKxlParse(MessageSink *host) : m_host(host) {}

    NldbContext *ctx() const { return m_host ? m_host->context : nullptr; }
    // Kept out of the constructor so that a failure can be returned. clone leaves this step out,
    // because it fills m_database with a copy and a database made here would be lost.
    bool init() { return (m_database = NLDB_InitDatabase(ctx())) != nullptr; }

    void *queryInterface(const QString &name) override
    {
        return name == QLatin1String("QViKxlParse") ? static_cast<QViKxlParse *>(this) : nullptr;
    }
    // The destructor is private, so the object has to live on the heap and ends through this call.
    // No references are counted; a pointer got from queryInterface is the same object and becomes
    // invalid too.
    void destroy() override { delete this; }

    bool load(const QString &fileName) override;
    QViKxlParse *clone() override;
    // The two files are optional and independent: one of them is enough here, and
    // importNifDifFiles then reads whichever is there.
    bool hasNifOrDifFile() override { return isPlainFile(beside(".dif")) || isPlainFile(beside(".nif")); }
    bool importNifDif(const QString &difFile, const QString &nifFile) override;
    bool importNifDifFiles() override;
    bool hasAdpFile() override { return isPlainFile(beside(".adp")); }
    bool importAdp(const QString &adpFile) override;
    bool importAdpFile() override;
    bool fileExists(const QString &path) override { return isPlainFile(path); }
    bool loadMif(const QString &fileName) override;
    bool applyModels(const QStringList &parts, const QStringList &models) override;
    bool applyModel(const QString &part, const QString &model) override;
    // The position in the model list is kept by m_auxParser, not by the caller. modelGroups walks
    // the same list to its end, so calling it between firstModel and nextModel disturbs the walk.
    // With no MIF loaded the result is a null name, as at the end of the list.
    QString firstModel(QString &group, int *pinPairCount) override
    {
        return describeModel(m_auxParser ? m_auxParser->firstModel() : nullptr, group, pinPairCount);
    }
    QString nextModel(QString &group, int *pinPairCount) override
    {
        return describeModel(m_auxParser ? m_auxParser->nextModel() : nullptr, group, pinPairCount);
    }
    void modelGroups(QStringList &groups) override;

    bool connectedPorts(const QVKxlPort &port, QList<QVKxlPort> &ports, bool byType, bool byDirection) override;
    bool collectTiedPorts(QList<QVKxlPort> &lowPorts, QList<QVKxlPort> &highPorts, bool byType,
                          bool byDirection) override;

    // The resistor and transparent joins differ in two values: resistor writes type 0x40 and
    // leaves nets that count as power or ground unjoined, transparent writes type 0x20 and joins
    // those too. The same pair of values goes through joinPart, connectComponentSeries and
    // connectPartSeries.
    bool joinComponentPinsResistor(const QString &c) override { return joinComponent(c, 0x40, true); }
    bool joinComponentPinsTransparent(const QString &c) override { return joinComponent(c, 0x20, false); }
    bool joinPartPinsResistor(const QString &p) override { return joinPart(p, 0x40, true); }
    bool joinPartPinsTransparent(const QString &p) override { return joinPart(p, 0x20, false); }
    // The forms without pin IDs pass a null QString for each ID. Key makes it a null pointer, so
    // the port is looked up with no ID key and the number decides; an empty string would be passed
    // on as a key of its own.
    bool connectComponentPinsResistor(const QString &c, const QString &n1, const QString &n2) override
    {
        return connectComponentPinsResistor(c, QString(), n1, QString(), n2);
    }
    bool connectComponentPinsResistor(const QString &c, const QString &i1, const QString &n1, const QString &i2,
                                      const QString &n2) override
    {
        return connectComponentSeries(c, i1, n1, i2, n2, 0x40, true);
    }
    bool connectComponentPinsTransparent(const QString &c, const QString &n1, const QString &n2) override
    {
        return connectComponentPinsTransparent(c, QString(), n1, QString(), n2);
    }
    bool connectComponentPinsTransparent(const QString &c, const QString &i1, const QString &n1, const QString &i2,
                                         const QString &n2) override
    {
        return connectComponentSeries(c, i1, n1, i2, n2, 0x20, false);
    }
    // Tester joins write type 0x80 to the parts and mark the two nets differently, the first with
    // 0x2000 and the second with the bit given here: 0x4000 for the plain form, 0x8000 for the
    // flagged one. The order of the two pins therefore matters, unlike in a plain join.
    bool connectComponentPinsTester(const QString &c, const QString &n1, const QString &n2) override
    {
        return connectComponentPinsTester(c, QString(), n1, QString(), n2);
    }
    bool connectComponentPinsTester(const QString &c, const QString &i1, const QString &n1, const QString &i2,
                                    const QString &n2) override
    {
        return connectComponentTester(c, i1, n1, i2, n2, 0x4000);
    }
    bool connectComponentPinsTesterFlagged(const QString &c, const QString &n1, const QString &n2) override
    {
        return connectComponentPinsTesterFlagged(c, QString(), n1, QString(), n2);
    }
    bool connectComponentPinsTesterFlagged(const QString &c, const QString &i1, const QString &n1,
                                           const QString &i2, const QString &n2) override
    {
        return connectComponentTester(c, i1, n1, i2, n2, 0x8000);
    }
    bool connectPinsResistor(const QString &p, const QString &n1, const QString &n2) override
    {
        return connectPinsResistor(p, QString(), n1, QString(), n2);
    }
    bool connectPinsResistor(const QString &p, const QString &i1, const QString &n1, const QString &i2,
                             const QString &n2) override
    {
        return connectPartSeries(p, i1, n1, i2, n2, 0x40, true);
    }
    bool connectPinsTransparent(const QString &p, const QString &n1, const QString &n2) override
    {
        return connectPinsTransparent(p, QString(), n1, QString(), n2);
    }
    bool connectPinsTransparent(const QString &p, const QString &i1, const QString &n1, const QString &i2,
                                const QString &n2) override
    {
        return connectPartSeries(p, i1, n1, i2, n2, 0x20, false);
    }
    bool connectPinsTester(const QString &p, const QString &n1, const QString &n2) override
    {
        return connectPinsTester(p, QString(), n1, QString(), n2);
    }
    bool connectPinsTester(const QString &p, const QString &i1, const QString &n1, const QString &i2,
                           const QString &n2) override
    {
        return connectPartTester(p, i1, n1, i2, n2, 0x4000);
    }
    bool connectPinsTesterFlagged(const QString &p, const QString &n1, const QString &n2) override
    {
        return connectPinsTesterFlagged(p, QString(), n1, QString(), n2);
    }
    bool connectPinsTesterFlagged(const QString &p, const QString &i1, const QString &n1, const QString &i2,
                                  const QString &n2) override
    {
        return connectPartTester(p, i1, n1, i2, n2, 0x8000);
    }
    // Unlike the connectPins and connectComponent calls, which need the part or component to
    // exist, the connectParts family creates missing parts, ports and nets through wireSide. The
    // last argument of wireParts is 0 here, so no net gets a tester mark.
    bool connectParts(const QString &p1, const QString &n1, const QString &p2, const QString &n2) override
    {
        return connectParts(p1, QString(), n1, p2, QString(), n2);
    }
    bool connectParts(const QString &p1, const QString &i1, const QString &n1, const QString &p2, const QString &i2,
                      const QString &n2) override
    {
        return wireParts(p1, i1, n1, p2, i2, n2, 0);
    }
    bool connectPartsTester(const QString &p1, const QString &n1, const QString &p2, const QString &n2) override
    {
        return connectPartsTester(p1, QString(), n1, p2, QString(), n2);
    }
    bool connectPartsTester(const QString &p1, const QString &i1, const QString &n1, const QString &p2,
                            const QString &i2, const QString &n2) override
    {
        return wireParts(p1, i1, n1, p2, i2, n2, 0x4000);
    }
    bool connectPartsTesterFlagged(const QString &p1, const QString &n1, const QString &p2,
                                   const QString &n2) override
    {
        return connectPartsTesterFlagged(p1, QString(), n1, p2, QString(), n2);
    }
    bool connectPartsTesterFlagged(const QString &p1, const QString &i1, const QString &n1, const QString &p2,
                                   const QString &i2, const QString &n2) override
    {
        return wireParts(p1, i1, n1, p2, i2, n2, 0x8000);
    }
    bool connectBoardPort(const QString &b, const QString &p, const QString &n) override
    {
        return connectBoardPort(b, p, QString(), n);
    }
    bool connectBoardPort(const QString &boardPort, const QString &part, const QString &id,
                          const QString &nr) override;
    bool markBScanPart(const QString &part) override;
    bool definePartPin(const QString &part, const QString &id, const QString &nr, int typeCode,
                       bool selfSensing) override;
    // The net kinds exclude each other: setNetKind sets the given bit and clears the other three.
    bool setNetGround(const QString &net) override { return setNetKind(net, 0x8); }
    bool setNetPower(const QString &net) override { return setNetKind(net, 0x4); }
    bool setNetPowerNeg(const QString &net) override { return setNetKind(net, 0x1000000); }
    bool setNetPowerRef(const QString &net) override { return setNetKind(net, 0x2000000); }
    // The bit 0 equals none of the four kind bits, so setNetKind clears them all.
    bool setNetSignal(const QString &net) override { return setNetKind(net, 0); }
    // The markPin calls set one bit on the terminal of the pin. Just the two drive bits, 0x10 and
    // 0x20, are also set on its net.
    bool markPinNotDriver(const QString &p, const QString &n) override { return markPinNotDriver(p, QString(), n); }
    bool markPinNotDriver(const QString &p, const QString &i, const QString &n) override
    {
        return markPin(p, i, n, 0x10000);
    }
    bool markPinDrive0(const QString &p, const QString &n) override { return markPinDrive0(p, QString(), n); }
    bool markPinDrive0(const QString &p, const QString &i, const QString &n) override { return markPin(p, i, n, 0x10); }
    bool markPinDrive1(const QString &p, const QString &n) override { return markPinDrive1(p, QString(), n); }
    bool markPinDrive1(const QString &p, const QString &i, const QString &n) override { return markPin(p, i, n, 0x20); }
    bool markPinNotListed(const QString &p, const QString &n) override { return markPinNotListed(p, QString(), n); }
    bool markPinNotListed(const QString &p, const QString &i, const QString &n) override
    {
        return markPin(p, i, n, 0x20000);
    }
    bool markPinSense0(const QString &p, const QString &n) override { return markPinSense0(p, QString(), n); }
    bool markPinSense0(const QString &p, const QString &i, const QString &n) override { return markPin(p, i, n, 0x40); }
    bool markPinSense1(const QString &p, const QString &n) override { return markPinSense1(p, QString(), n); }
    bool markPinSense1(const QString &p, const QString &i, const QString &n) override { return markPin(p, i, n, 0x80); }

    // The walks hold their position in the current selection of the database, which lookups, edits
    // and other queries of this object also move. A caller that edits between firstComponent and
    // nextComponent cannot count on going on where it was; collecting the names first avoids this.
    QString firstComponent(int *count) override { return describeComponent(NLDB_SelectFirstComponent(m_database), count); }
    QString nextComponent(int *count) override { return describeComponent(NLDB_SelectNextComponent(m_database), count); }
    QString firstPart(QString &component, int *count) override
    {
        return describePart(NLDB_SelectFirstPart(m_database), component, count);
    }
    QString nextPart(QString &component, int *count) override
    {
        return describePart(NLDB_SelectNextPart(m_database), component, count);
    }
    // Asks about the part made current by firstPart or nextPart; markBScanPart sets the bit.
    bool isCurrentPartBScan() override { return NLDB_CheckCurrentPartType(m_database, 0x1) != 0; }
    // A null string marks the end of the walk. The isNet queries below refer to the net selected
    // here, so they belong between this call and the next nextNet.
    QString firstNet() override { return NLDB_SelectFirstNet(m_database) ? fromDb(NLDB_GetCurrentNetID(m_database)) : QString(); }
    QString nextNet() override { return NLDB_SelectNextNet(m_database) ? fromDb(NLDB_GetCurrentNetID(m_database)) : QString(); }
    // The types 1 to 5 in these names agree with the interface codes that definePartPin takes:
    // code 1 is stored as 10 and marks the net with 0x100000, code 3 is stored as 9 and marks it
    // with 0x800000.
    bool isNetOfPinType1() override { return netHas(0x100000); }
    bool isNetOfPinType2() override { return netHas(0x200000); }
    bool isNetOfPinType3() override { return netHas(0x800000); }
    bool isNetOfPinType4() override { return netHas(0x400000); }
    bool isNetOfPinType5() override { return netHas(0x80000); }
    bool isNetGround() override { return netHas(0x8); }
    bool isNetPower() override { return netHas(0x4); }
    bool isNetPowerNeg() override { return netHas(0x1000000); }
    bool isNetPowerRef() override { return netHas(0x2000000); }
    // Set by createNet on the nets it makes for ports that had none.
    bool isNetGenerated() override { return netHas(0x40000); }
    QVKxlPort firstCPort() override { return describeCPort(NLDB_SelectFirstCPort(m_database) != nullptr); }
    QVKxlPort nextCPort() override { return describeCPort(NLDB_SelectNextCPort(m_database) != nullptr); }
    QVKxlPort firstPPort() override { return describePPort(NLDB_SelectFirstPPort(m_database) != nullptr); }
    QVKxlPort nextPPort() override { return describePPort(NLDB_SelectNextPPort(m_database) != nullptr); }
    // Walks the terminals of the current net, so a net has to be selected first, for example by
    // firstNet.
    QVKxlPort firstTerminal() override { return describeTerminal(NLDB_SelectFirstTerminal(m_database) != nullptr); }
    QVKxlPort nextTerminal() override { return describeTerminal(NLDB_SelectNextTerminal(m_database) != nullptr); }

private:
    ~QVKxlParse()
    {
        // The context is read through m_host, so the host must still exist when the object is
        // destroyed.
        NLDB_FreeDatabase(ctx(), &m_database);
        if (m_auxParser)
            m_auxParser->destroy();
    }

    QString beside(const char *extension) const;
    // Messages go out in UTF-8, so that a file name in them reads as the file system spells it.
    void error(const QString &text) { Nldb_Error(ctx(), "%s", text.toUtf8().constData()); }
    void note(const QString &text) { Nldb_Note(ctx(), "%s", text.toUtf8().constData()); }

    static QString describeModel(qviDifPackage *model, QString &group, int *pinPairCount);
    QString describeComponent(bool found, int *count);
    QString describePart(bool found, QString &component, int *count);
    QVKxlPort describeCPort(bool found);
    QVKxlPort describePPort(bool found);
    QVKxlPort describeTerminal(bool found);
    QVKxlPort terminalPort();
    // One bit is passed at a time, so the database's check for all bits of a mask is enough here;
    // masks of several bits go to netHasAny instead.
    bool netHas(uint32_t bit) { return NLDB_CheckCurrentNetType(m_database, bit) != 0; }

    NldbNet *currentPortNet(bool powerGroundRule);
    NldbNet *pinNet(const Key &id, const Key &nr, bool powerGroundRule);
    bool join(NldbNet *first, NldbNet *second);
    bool joinPartPins(qviDifPackage *package, bool powerGroundRule);
    bool joinComponent(const QString &component, uint32_t type, bool powerGroundRule);
    bool joinPart(const QString &part, uint32_t type, bool powerGroundRule);
    bool joinFirstTwoPorts(bool powerGroundRule);
    template <class Each>
    bool eachPartOfCurrentComponent(uint32_t type, Each &&each);
    bool connectComponentSeries(const QString &c, const QString &i1, const QString &n1, const QString &i2,
                                const QString &n2, uint32_t type, bool powerGroundRule);
    bool connectPartSeries(const QString &p, const QString &i1, const QString &n1, const QString &i2,
                           const QString &n2, uint32_t type, bool powerGroundRule);
    bool connectComponentTester(const QString &c, const QString &i1, const QString &n1, const QString &i2,
                                const QString &n2, uint32_t secondBit);
    bool connectPartTester(const QString &p, const QString &i1, const QString &n1, const QString &i2,
                           const QString &n2, uint32_t secondBit);
    bool testerJoinCurrentPart(const Key &i1, const Key &n1, const Key &i2, const Key &n2, uint32_t secondBit);
    bool createNet(const QString &part, const QString &id, const QString &nr);
    bool createComponent(const QString &part);
    bool attachNewNet(const QString &part, const QString &id, const QString &nr);
    NldbNet *wireSide(const QString &part, const QString &id, const QString &nr);
    bool wireParts(const QString &p1, const QString &i1, const QString &n1, const QString &p2, const QString &i2,
                   const QString &n2, uint32_t testerBit);
    bool setNetKind(const QString &net, uint32_t bit);
    bool markPin(const QString &part, const QString &id, const QString &nr, uint32_t bit);
    bool passesMember(const QVKxlPort &port, bool byType, bool byDirection) const;
    void collectNetTerminals(bool alias, QList<QVKxlPort> &low, QList<QVKxlPort> &high, bool byType, bool byDirection);

    // Borrowed from the creator and shared with clones. It is not freed here and has to outlive
    // them all, since each message and each database call with a context goes through it.
    MessageSink *m_host = nullptr;
    // Owned. It also holds the current component, part, port, net and terminal, through which
    // nearly all methods pass their results to the next step; the object therefore has to be used
    // from one thread at a time.
    NldbDatabase *m_database = nullptr;
    // The name last given to load, kept even when the parse fails. beside derives the companion
    // file names from it.
    QString m_fileName;
    // Owned. The parsed MIF file with the models, null until loadMif has succeeded and again after
    // a failed loadMif.
    QViMifParser *m_auxParser = nullptr;

    friend QViKxlParse *CreateQVKxlParse(MessageSink *host);
    friend NldbDatabase *QVKxlParse_database(QViKxlParse *object);
};

// ---- object and files ----------------------------------------------------------------------------

bool QVKxlParse::load(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    m_fileName = fileName;
    // A parser result of 0 or 1 counts as loaded, 2 and above as failed. The name goes in the
    // encoding of the file system, not in Latin-1 like the database keys.
    return NLDB_KxlParse(ctx(), m_database, QFile::encodeName(fileName).constData(), 0) < 2;
}

QViKxlParse *QVKxlParse::clone()
{
    auto *copy = new (std::nothrow) QVKxlParse(m_host);
    if (!copy)
        return nullptr;
    copy->m_database = NLDB_CopyDatabase(ctx(), m_database);
    copy->m_fileName = m_fileName;
    // The clone gets its own model parser, because each object destroys its own. A null result
    // here merely leaves the clone without models.
    if (m_auxParser)
        copy->m_auxParser = m_auxParser->clone();
    // A copy in which no board can be selected counts as failed. destroy also frees a copied
    // database and a cloned parser, so nothing is left behind on this path.
    if (!copy->m_database || !NLDB_SelectFirstBoard(copy->m_database)) {
        copy->destroy();
        return nullptr;
    }
    return copy;
}

QString QVKxlParse::beside(const char *extension) const
{
    if (m_fileName.isEmpty())
        return QString();
    const QFileInfo info(m_fileName);
    const QString name = info.fileName();
    // The last extension alone is cut: for board.v2.kxl in /d, beside(".nif") gives
    // /d/board.v2.nif. A name without a dot is kept whole. A relative name is resolved against the
    // current folder at the time of this call, not at the time of load.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    return info.absolutePath() + QLatin1Char('/') + base + QLatin1String(extension);
}

bool QVKxlParse::importNifDifFiles()
{
    QString dif = beside(".dif");
    QString nif = beside(".nif");
    // A missing file becomes an empty name, which importNifDif takes as "not given". With neither
    // file present the import does nothing and succeeds.
    dif = isPlainFile(dif) ? normalizePath(dif) : QString();
    nif = isPlainFile(nif) ? normalizePath(nif) : QString();
    return importNifDif(dif, nif);
}

bool QVKxlParse::importAdpFile()
{
    const QString adp = beside(".adp");
    // The file is optional, so its absence is a success.
    if (!isPlainFile(adp))
        return true;
    return importAdp(normalizePath(adp));
}

bool QVKxlParse::importNifDif(const QString &difFile, const QString &nifFile)
{
    bool result = true;
    // NIF comes first because its marks steer the joins made for DIF: a net of kind 11 or 12 is
    // not joined at all, and the power and ground kinds keep a net out of the resistor joins. Read
    // the other way round, the marks would come after the merges.
    if (!nifFile.isEmpty()) {
        auto create = factory<CreateQVNifParserProc>("delvik", "CreateQVNifParser");
        QViNifParser *nif = create ? create() : nullptr;
        if (!nif) {
            error(tr("Error in accessing '%1'").arg(libraryFile("delvik")));
            return false;
        }
        note(tr("Reading and checking NIF file '%1'").arg(nifFile));
        // A NIF file that does not parse makes the result false but does not stop the DIF file
        // from being read. A library that cannot be loaded, in contrast, ends the import at once.
        if (!nif->parse(nifFile)) {
            result = false;
        } else {
            for (auto node = nif->itemsBegin(); node != nif->itemsEnd(); node = node.next()) {
                const qviNifItem *item = node.item();
                const int kind = item->kind();
                // Other kinds have a bit in nifNetBit but are left out here.
                if (kind < 7 || kind > 12)
                    continue;
                const uint32_t bit = nifNetBit(kind);
                // A name that is not in the database is passed over without a message.
                auto mark = [&](const QString &name) {
                    if (NLDB_SelectNetByID(m_database, Key(name).p()))
                        NLDB_ModifyCurrentNetTypeUseMerging(m_database, bit, 1);
                };
                if (item->sourceIsName()) {
                    mark(item->sourceName());
                } else if (item->sourceIsRange()) {
                    // A range stands for several nets, and each member is marked by its own name.
                    const int count = item->sourceCount();
                    for (int i = 0; i < count; ++i)
                        mark(item->sourceMember(i));
                }
            }
        }
        // The parser keeps its messages until it is destroyed, so they are passed on first, both
        // after a success and after a failure.
        for (auto it = nif->messagesBegin(); it != nif->messagesEnd(); ++it)
            error(*it);
        nif->destroy();
    }
    if (!difFile.isEmpty()) {
        auto create = factory<CreateQVDifParserProc>("delvik", "CreateQVDifParser");
        QViDifParser *dif = create ? create() : nullptr;
        if (!dif) {
            error(tr("Error in accessing '%1'").arg(libraryFile("delvik")));
            return false;
        }
        note(tr("Reading and checking DIF file '%1'").arg(difFile));
        if (!dif->parse(difFile)) {
            result = false;
        } else {
            // Cells are handled before instances, so that the type a DIF file gives to a single
            // part is written after the one its component gave it.
            for (auto node = dif->itemsBegin(); node != dif->itemsEnd(); node = node.next()) {
                const qviDifItem *item = node.item();
                if (!item->isCell() || (item->type() != 2 && item->type() != 3))
                    continue;
                if (!NLDB_SelectComponentByID(m_database, Key(item->name()).p()))
                    continue;
                const uint32_t bit = difDeviceBit(item->type());
                // Parts are reached by walking the whole part list and comparing their component
                // with this pointer, which is why it is taken before the walk begins.
                NldbComponent *component = NLDB_GetCurrentComponentPTR(m_database);
                NLDB_SetCurrentComponentType(m_database, bit);
                for (bool p = NLDB_SelectFirstPart(m_database); p; p = NLDB_SelectNextPart(m_database))
                    if (NLDB_GetCurrentPartComponentPTR(m_database) == component)
                        NLDB_SetCurrentPartType(m_database, bit);
            }
            for (auto node = dif->itemsBegin(); node != dif->itemsEnd(); node = node.next()) {
                const qviDifItem *item = node.item();
                if (!item->isInstance() || (item->type() != 2 && item->type() != 3))
                    continue;
                if (NLDB_SelectPartByID(m_database, Key(item->name()).p()))
                    NLDB_SetCurrentPartType(m_database, difDeviceBit(item->type()));
            }
            // All 0x20 parts are joined before the 0x40 parts, the order applyModels uses too. The
            // resistor joins test for power and ground, and this way they do so when the
            // transparent joins are already in place.
            for (const uint32_t type : {0x20u, 0x40u}) {
                for (bool p = NLDB_SelectFirstPart(m_database); p; p = NLDB_SelectNextPart(m_database)) {
                    // The type is compared as a whole, not by bit: a part that carries a further
                    // bit, such as 0x41, is not joined here.
                    if (NLDB_GetCurrentPartType(m_database) != type)
                        continue;
                    NldbPart *part = NLDB_GetCurrentPartPTR(m_database);
                    // A package under the name of the part goes before one under the name of its
                    // component. With neither, joinPartPins gets null and joins all pins of the
                    // part with each other.
                    qviDifPackage *package = dif->findPackage(fromDb(NLDB_GetCurrentPartID(m_database)));
                    if (!package)
                        package = dif->findPackage(fromDb(NLDB_GetCurrentPartComponentID(m_database)));
                    joinPartPins(package, type == 0x40);
                    // The joins move the selection, so the part is made current again before the
                    // walk takes its next step.
                    NLDB_SelectPartByPTR(m_database, part);
                }
            }
        }
        for (auto it = dif->messagesBegin(); it != dif->messagesEnd(); ++it)
            error(*it);
        dif->destroy();
    }
    return result;
}

// The net of the current part port, under the joining rules; null when the step stops.
NldbNet *QVKxlParse::currentPortNet(bool powerGroundRule)
{
    // Starts from the current part port and leaves its terminal and net current. Callers rely on
    // that: testerJoinCurrentPart marks the current net right after this call.
    if (!NLDB_SelectTerminalFromCurrentPPort(m_database) || !NLDB_SelectNetFromCurrentTerminal(m_database))
        return nullptr;
    if (netHasAny(m_database, kNoJoin))
        return nullptr;
    // Turns down nets that count as power or ground; without this rule a resistor to a supply
    // would make the signal net part of the supply net.
    if (powerGroundRule && NLDB_CheckCurrentNetAnyPowerGround(m_database))
        return nullptr;
    return NLDB_GetCurrentNetPTR(m_database);
}

// The part must be current before the call. Null stands for a missing port, a port without
// terminal or net, and a net the rules keep out; callers do not tell these apart.
NldbNet *QVKxlParse::pinNet(const Key &id, const Key &nr, bool powerGroundRule)
{
    if (!NLDB_SelectPPortFromCurrentPartByIDandNR(m_database, id.p(), nr.p()))
        return nullptr;
    return currentPortNet(powerGroundRule);
}

bool QVKxlParse::join(NldbNet *first, NldbNet *second)
{
    if (!first || !second)
        return false;
    // The merge writes the net to go on with into the local `first`, so the caller does not see
    // it. Loops that merge one net after another call NLDB_MergeNetsByPTR themselves to keep that
    // pointer.
    return NLDB_MergeNetsByPTR(m_database, first, second, &first) != 0;
}

bool QVKxlParse::joinPartPins(qviDifPackage *package, bool powerGroundRule)
{
    // Without a package all pins of the part end up in one net. The first net that passes the
    // rules becomes the target and later ones are merged into it; with nets A, none, B and C on
    // four pins, B and then C are merged with A.
    if (!package) {
        NldbNet *target = nullptr;
        for (bool p = NLDB_SelectFirstPPort(m_database); p; p = NLDB_SelectNextPPort(m_database)) {
            NldbPPort *port = NLDB_GetCurrentPPortPTR(m_database);
            NldbNet *net = currentPortNet(powerGroundRule);
            if (net) {
                // The merge gets the address of target and may replace it, so the next round uses
                // the net that came out of the last one and not one that has been merged away.
                if (!target)
                    target = net;
                else
                    NLDB_MergeNetsByPTR(m_database, target, net, &target);
            }
            // Finding the net and merging move the selection; the walk goes on from this port.
            NLDB_SelectPPortByPTR(m_database, port);
        }
        return true;
    }
    // With a package just the listed pairs are joined. Pins are looked up by number alone, and the
    // kind of the pair is not looked at, unlike in applyModel: the type of the part has already
    // decided between the two rules. A pair with one unusable pin is skipped.
    for (auto node = package->pinPairsBegin(); node != package->pinPairsEnd(); node = node.next()) {
        const qviDifPinPair *pair = node.item();
        NldbNet *first = nullptr;
        NldbNet *second = nullptr;
        if (NLDB_SelectPPortFromCurrentPartByNR(m_database, Key(pair->firstPin()).p()))
            first = currentPortNet(powerGroundRule);
        if (first && NLDB_SelectPPortFromCurrentPartByNR(m_database, Key(pair->secondPin()).p()))
            second = currentPortNet(powerGroundRule);
        if (first && second)
            NLDB_MergeNetsByPTR(m_database, first, second, &first);
    }
    return true;
}

bool QVKxlParse::importAdp(const QString &adpFile)
{
    // No file given is a success, as in importNifDif.
    if (adpFile.isEmpty())
        return true;
    note(tr("Reading and checking ADP file '%1'").arg(adpFile));
    auto create = factory<CreateQVAdpParserProc>("vendrel", "CreateQVAdpParser");
    // This parser is created with the host, while the delvik parsers are created without one and
    // have their messages passed on by the caller.
    QViAdpParser *adp = create ? create(m_host) : nullptr;
    if (!adp) {
        error(tr("Unable to load '%1'").arg(libraryFile("vendrel")));
        return false;
    }
    if (!adp->parse(adpFile)) {
        error(tr("Unable to parse '%1'").arg(adpFile));
        adp->destroy();
        return false;
    }
    // Devices come before connections, because a connection looks up its adapter part by name and
    // is skipped when there is none.
    QList<QVAdpDevice> devices;
    adp->getDevices(devices);
    for (const QVAdpDevice &device : devices) {
        // Part and component are linked when at least one of them is new. If both were there
        // already, the part keeps the component it has.
        bool created = false;
        if (!NLDB_SelectPartByID(m_database, Key(device.name).p())) {
            if (!NLDB_CreatePart(ctx(), m_database, Key(device.name).p()))
                continue;
            created = true;
        }
        if (!NLDB_SelectComponentByID(m_database, Key(device.type).p())) {
            if (!NLDB_CreateComponent(ctx(), m_database, Key(device.type).p()))
                continue;
            created = true;
        }
        if (created)
            NLDB_SetCurrentPartComponent(m_database);
    }
    QList<QVAdpConnection> connections;
    adp->getConnections(connections);
    for (const QVAdpConnection &c : connections) {
        // The board side.
        if (c.uutDevice.isEmpty()) {
            // A connection without a UUT device names a board port; otherwise it names a pin of a
            // part by number. Neither is created here: what the netlist does not know is skipped.
            if (!NLDB_SelectBPortByID(m_database, Key(c.uutPinNr).p())
                || !NLDB_SelectTerminalFromCurrentBPort(m_database))
                continue;
        } else {
            if (!NLDB_SelectPartByID(m_database, Key(c.uutDevice).p())
                || !NLDB_SelectPPortFromCurrentPartByNR(m_database, Key(c.uutPinNr).p())
                || !NLDB_SelectTerminalFromCurrentPPort(m_database))
                continue;
        }
        if (!NLDB_SelectNetFromCurrentTerminal(m_database) || netHasAny(m_database, kNoJoin))
            continue;
        // Kept as a pointer because the adapter side below selects another net.
        NldbNet *boardNet = NLDB_GetCurrentNetPTR(m_database);
        // The adapter side.
        if (!NLDB_SelectPartByID(m_database, Key(c.adpDevice).p()))
            continue;
        // The flag decides which key the pin text is; the other stays null, "no key". Text 12 with
        // the flag set is looked up as number 12 without an ID, and without the flag as ID 12
        // without a number.
        const QString id = c.adpPinIsNumber ? QString() : c.adpPinId;
        const QString nr = c.adpPinIsNumber ? c.adpPinId : QString();
        bool created = false;
        if (!NLDB_SelectPPortFromCurrentPartByIDandNR(m_database, Key(id).p(), Key(nr).p())) {
            if (!NLDB_CreateFullPPort(ctx(), m_database, Key(id).p(), Key(nr).p(), 0))
                continue;
            created = true;
        }
        // A port without a terminal gets a net of its own, which attachNewNet leaves current, so
        // both branches reach the merge with the adapter net selected.
        if (!NLDB_GetCurrentPPortTerminalPTR(m_database)) {
            if (!attachNewNet(c.adpDevice, id, nr))
                continue;
        } else {
            NLDB_SelectTerminalFromCurrentPPort(m_database);
            // A port created just now can already have a terminal at this point; the two are then
            // linked in both directions before the net is read through the terminal.
            if (created) {
                NLDB_SetCurrentTerminalPPort(m_database);
                NLDB_SetCurrentPPortTerminal(m_database);
            }
            if (!NLDB_SelectNetFromCurrentTerminal(m_database))
                continue;
        }
        if (!netHasAny(m_database, kNoJoin)) {
            NldbNet *adapterNet = NLDB_GetCurrentNetPTR(m_database);
            // boardNet is declared inside the loop, so the pointer the merge leaves in it is not
            // carried over; the next connection looks its net up again.
            NLDB_MergeNetsByPTR(m_database, boardNet, adapterNet, &boardNet);
        }
    }
    adp->destroy();
    // True says that the file was read. Devices and connections that did not fit were skipped on
    // the way without changing the result.
    return true;
}

bool QVKxlParse::loadMif(const QString &fileName)
{
    // The old models go before the new file is tried, so after a failed load no models are left
    // and the model calls behave as if no MIF had been loaded.
    if (m_auxParser) {
        m_auxParser->destroy();
        m_auxParser = nullptr;
    }
    auto create = factory<CreateQVMifParserProc>("delvik", "CreateQVMifParser");
    QViMifParser *mif = create ? create() : nullptr;
    if (!mif) {
        error(tr("Error in accessing '%1'").arg(libraryFile("delvik")));
        return false;
    }
    if (!mif->parse(fileName)) {
        mif->destroy();
        return false;
    }
    m_auxParser = mif;
    return true;
}

QString QVKxlParse::describeModel(qviDifPackage *model, QString &group, int *pinPairCount)
{
    // Both outputs are set at the end of the list too, so the caller does not see values of the
    // previous model. pinPairCount may be null.
    if (!model) {
        group = QString();
        if (pinPairCount)
            *pinPairCount = 0;
        return QString();
    }
    group = model->group();
    if (pinPairCount)
        *pinPairCount = model->pinPairCount();
    return model->name();
}

void QVKxlParse::modelGroups(QStringList &groups)
{
    groups.clear();
    if (!m_auxParser)
        return;
    // Groups are listed once each, in the order in which their first model appears. The walk uses
    // the same cursor as firstModel and nextModel.
    for (qviDifPackage *m = m_auxParser->firstModel(); m; m = m_auxParser->nextModel())
        if (!groups.contains(m->group()))
            groups.append(m->group());
}

bool QVKxlParse::applyModel(const QString &part, const QString &model)
{
    if (!m_auxParser)
        return false;
    qviDifPackage *found = m_auxParser->findModelByName(model);
    if (!found)
        return false;
    // One joined pair is enough for true; false means that no pair could be joined. Pairs run in
    // the order of the model, whereas applyModels sorts them by kind over all parts.
    bool any = false;
    for (auto node = found->pinPairsBegin(); node != found->pinPairsEnd(); node = node.next()) {
        // The pins go to the forms without IDs, so a model names its pins by number.
        const qviDifPinPair *pair = node.item();
        switch (pair->kind()) {
        case 1: any |= connectPinsResistor(part, pair->firstPin(), pair->secondPin()); break;
        case 2: any |= connectPinsTransparent(part, pair->firstPin(), pair->secondPin()); break;
        case 3: any |= connectPinsTester(part, pair->firstPin(), pair->secondPin()); break;
        case 4: any |= connectPinsTesterFlagged(part, pair->firstPin(), pair->secondPin()); break;
        default: break;
        }
    }
    return any;
}

bool QVKxlParse::applyModels(const QStringList &parts, const QStringList &models)
{
    // The lists run in parallel: models.at(i) is for parts.at(i). Different lengths are refused
    // before anything is changed.
    if (!m_auxParser || parts.size() != models.size())
        return false;
    bool any = false;
    // The order of the kinds holds across all parts: first each pair of kind 2, then kind 1, then
    // kinds 3 and 4. If part A has a resistor pair and part B a transparent one, B is joined first
    // although A is listed first, and the power and ground test for A sees the result.
    for (int pass = 0; pass < 3; ++pass) {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            qviDifPackage *model = m_auxParser->findModelByName(models.at(i));
            if (!model)
                continue;
            const QString &part = parts.at(i);
            for (auto node = model->pinPairsBegin(); node != model->pinPairsEnd(); node = node.next()) {
                const qviDifPinPair *pair = node.item();
                const int kind = pair->kind();
                if (pass == 0 && kind == 2)
                    any |= connectPinsTransparent(part, pair->firstPin(), pair->secondPin());
                else if (pass == 1 && kind == 1)
                    any |= connectPinsResistor(part, pair->firstPin(), pair->secondPin());
                else if (pass == 2 && kind == 3)
                    any |= connectPinsTester(part, pair->firstPin(), pair->secondPin());
                else if (pass == 2 && kind == 4)
                    any |= connectPinsTesterFlagged(part, pair->firstPin(), pair->secondPin());
            }
        }
    }
    return any;
}

// ---- queries -----------------------------------------------------------------------------------

QVKxlPort QVKxlParse::terminalPort()
{
    QVKxlPort port;
    const char *partId = NLDB_GetCurrentTerminalPortPartID(m_database);
    // A terminal without a part port leaves the port as constructed; describeTerminal handles
    // board ports on its own.
    if (partId || NLDB_GetCurrentTerminalPPortPTR(m_database)) {
        port.device = fromDb(partId);
        port.port = fromDb(NLDB_GetCurrentTerminalPortID(m_database));
        port.number = fromDb(NLDB_GetCurrentTerminalPortNR(m_database));
        port.direction = readDirection(NLDB_GetCurrentTerminalPortDirection(m_database));
        port.type = fromStored(NLDB_GetCurrentTerminalPortType(m_database));
    }
    return port;
}

QVKxlPort QVKxlParse::describeTerminal(bool found)
{
    if (!found)
        return QVKxlPort();
    if (NLDB_GetCurrentTerminalPPortPTR(m_database))
        return terminalPort();
    // A board port fills in its name and direction and leaves the device empty. The terminal is
    // remembered and selected again because nextTerminal has to go on from it.
    NldbTerminal *terminal = NLDB_GetCurrentTerminalPTR(m_database);
    QVKxlPort port;
    if (NLDB_SelectBPortFromCurrentTerminal(m_database)) {
        port.port = fromDb(NLDB_GetCurrentBPortID(m_database));
        port.direction = readDirection(NLDB_GetCurrentBPortDirection(m_database));
    }
    NLDB_SelectTerminalByPTR(m_database, terminal);
    return port;
}

QString QVKxlParse::describeComponent(bool found, int *count)
{
    if (count)
        *count = found ? int(NLDB_GetCurrentComponentNumberOfCPorts(m_database)) : 0;
    return found ? fromDb(NLDB_GetCurrentComponentID(m_database)) : QString();
}

// The count is that of the C ports of the part, while joinPart tests its P ports, so the two
// numbers need not agree.
QString QVKxlParse::describePart(bool found, QString &component, int *count)
{
    if (count)
        *count = found ? int(NLDB_GetCurrentPartNumberOfCPorts(m_database)) : 0;
    component = found ? fromDb(NLDB_GetCurrentPartComponentID(m_database)) : QString();
    return found ? fromDb(NLDB_GetCurrentPartID(m_database)) : QString();
}

QVKxlPort QVKxlParse::describeCPort(bool found)
{
    QVKxlPort port;
    if (found) {
        port.device = fromDb(NLDB_GetCurrentCPortComponentID(m_database));
        port.port = fromDb(NLDB_GetCurrentCPortID(m_database));
        port.number = fromDb(NLDB_GetCurrentCPortNR(m_database));
        port.direction = readDirection(NLDB_GetCurrentCPortDirection(m_database));
        port.type = fromStored(NLDB_GetCurrentCPortType(m_database));
    }
    return port;
}

QVKxlPort QVKxlParse::describePPort(bool found)
{
    QVKxlPort port;
    if (found) {
        port.device = fromDb(NLDB_GetCurrentPPortPartID(m_database));
        port.port = fromDb(NLDB_GetCurrentPPortID(m_database));
        port.number = fromDb(NLDB_GetCurrentPPortNR(m_database));
        port.direction = readDirection(NLDB_GetCurrentPPortDirection(m_database));
        port.type = fromStored(NLDB_GetCurrentPPortType(m_database));
    }
    return port;
}

// Decides which ports count as the receiving end. byType goes before byDirection when both are
// set. Type 8 and direction 3 pass here and also as a starting port in connectedPorts, so such
// ports can stand on either end; without a filter each port passes.
bool QVKxlParse::passesMember(const QVKxlPort &port, bool byType, bool byDirection) const
{
    if (byType)
        return port.type == 6 || port.type == 8;
    if (byDirection)
        return port.direction == 1 || port.direction == 3;
    return true;
}

bool QVKxlParse::connectedPorts(const QVKxlPort &port, QList<QVKxlPort> &ports, bool byType, bool byDirection)
{
    // Cleared before the first test, so the list is empty whenever the result is false.
    ports.clear();
    if (!NLDB_SelectPartByID(m_database, Key(port.device).p())
        || !NLDB_SelectPPortFromCurrentPartByIDandNR(m_database, Key(port.port).p(), Key(port.number).p())
        || !NLDB_SelectTerminalFromCurrentPPort(m_database))
        return false;
    const int32_t type = fromStored(NLDB_GetCurrentPPortType(m_database));
    const int32_t direction = readDirection(NLDB_GetCurrentPPortDirection(m_database));
    // The starting port must be able to drive: type 7 or 8, or direction 2 or 3. As in
    // passesMember, byType hides byDirection.
    if (byType) {
        if (type != 7 && type != 8)
            return false;
    } else if (byDirection && direction != 2 && direction != 3) {
        return false;
    }
    // These two bits are tested on the port's own net, before the merged one is selected. They
    // mark the second net of a tester join, so a start from that side is refused, while a start
    // from the 0x2000 side is not refused by this test.
    if (!NLDB_SelectNetFromCurrentTerminal(m_database) || netHasAny(m_database, 0x4000 | 0x8000))
        return false;
    // 0x10000 is the mark of markPinNotDriver; 0x10, 0x20, 0x40 and 0x80 are the drive and sense
    // marks. A pin with one of them does not start a connection.
    if (terminalHasAny(m_database, 0x10 | 0x20 | 0x10000 | 0x40 | 0x80))
        return false;
    // From here on the nets merged with this one count as well, so a supply, no-join or pin type
    // mark anywhere the joins reach is meant to end the search.
    if (!NLDB_SelectNetFromCurrentTerminalUseMerging(m_database) || NLDB_CheckCurrentNetAnyPowerGround(m_database)
        || netHasAny(m_database, 0x800 | 0x1000 | 0x10 | 0x20 | 0x10000 | 0x100000 | 0x200000
                                                   | 0x400000 | 0x800000 | 0x80000 | 0x40 | 0x80 | 0x20000))
        return false;
    // Copied before the walk, which moves the current terminal, so that the starting port can be
    // recognised among the ports reached.
    const QString device = fromDb(NLDB_GetCurrentPPortPartID(m_database));
    const QString portId = fromDb(NLDB_GetCurrentPPortID(m_database));
    const QString number = fromDb(NLDB_GetCurrentPPortNR(m_database));
    // Terminals of all merged nets are visited. One with a sense mark or with the 0x20000 mark of
    // markPinNotListed is left out.
    for (int t = NLDB_SelectFirstTerminalUseMerging(m_database); t; t = NLDB_SelectNextTerminalUseMerging(m_database)) {
        if (terminalHasAny(m_database, 0x40 | 0x80 | 0x20000))
            continue;
        QVKxlPort reached = terminalPort();
        reached.testerFlagged = netHasAny(m_database, 0x8000) ? 1 : 0;
        // The starting port itself is listed when it senses its own signal, and then without the
        // type or direction filter.
        if (reached.device == device && reached.port == portId && reached.number == number) {
            if (NLDB_IsCurrentTerminalPortSelfSensing(m_database))
                ports.append(reached);
        } else if (passesMember(reached, byType, byDirection)) {
            ports.append(reached);
        }
    }
    return true;
}

void QVKxlParse::collectNetTerminals(bool alias, QList<QVKxlPort> &low, QList<QVKxlPort> &high, bool byType,
                                     bool byDirection)
{
    // The marks of the net are read once, before its terminals are walked; each terminal can still
    // overrule them below.
    const bool netHigh = netHasAny(m_database, 0x4 | 0x1000000 | 0x2000000 | 0x20 | 0x80 | 0x80000);
    const bool netLow = netHasAny(m_database, 0x8 | 0x10 | 0x40);
    const int32_t flagged = netHasAny(m_database, 0x8000) ? 1 : 0;
    // An alias and a plain net differ in how the first terminal is found; the step to the next one
    // is the same for both.
    bool t = alias ? NLDB_SelectFirstTerminalFromCurrentNetAlias(m_database) != nullptr
                   : NLDB_SelectFirstTerminal(m_database) != nullptr;
    for (; t; t = NLDB_SelectNextTerminal(m_database) != nullptr) {
        QVKxlPort port = terminalPort();
        port.testerFlagged = flagged;
        if (!passesMember(port, byType, byDirection) || terminalHasAny(m_database, 0x20000))
            continue;
        // The terminal's own mark wins over the net: a pin with 0x40 on a power net goes to the
        // low list. On a net with both high and low marks the high ones win, and a port with no
        // mark on either goes to neither list.
        if (terminalHasAny(m_database, 0x40))
            low.append(port);
        else if (terminalHasAny(m_database, 0x80))
            high.append(port);
        else if (netHigh)
            high.append(port);
        else if (netLow)
            low.append(port);
    }
}

bool QVKxlParse::collectTiedPorts(QList<QVKxlPort> &lowPorts, QList<QVKxlPort> &highPorts, bool byType,
                                  bool byDirection)
{
    lowPorts.clear();
    highPorts.clear();
    for (bool n = NLDB_SelectFirstNet(m_database); n; n = NLDB_SelectNextNet(m_database)) {
        if (NLDB_IsCurrentNetAlreadyHandled(m_database))
            continue;
        NldbNet *net = NLDB_GetCurrentNetPTR(m_database);
        // A net can come up both in the net list and as an alias of another net. The flag is set
        // as soon as it is handled, so its ports are listed once.
        NLDB_SetCurrentNetAlreadyHandled(m_database, 1);
        collectNetTerminals(false, lowPorts, highPorts, byType, byDirection);
        for (bool a = NLDB_SelectFirstNetAlias(m_database); a; a = NLDB_SelectNextNetAlias(m_database)) {
            if (NLDB_IsCurrentNetAliasAlreadyHandled(m_database))
                continue;
            NLDB_SetCurrentNetAliasAlreadyHandled(m_database, 1);
            collectNetTerminals(true, lowPorts, highPorts, byType, byDirection);
        }
        // The alias walk moves the selection, and the net walk has to go on from this net.
        NLDB_SelectNetByPTR(m_database, net);
    }
    // Clears the flags for the next call. A return added inside the loop would skip this, and the
    // nets already flagged would be missing from the next result.
    NLDB_ResetAllNetsTempFlag(m_database);
    return true;
}

// ---- connection editing --------------------------------------------------------------------------

bool QVKxlParse::joinFirstTwoPorts(bool powerGroundRule)
{
    if (!NLDB_SelectFirstPPort(m_database))
        return false;
    // The port is kept because finding its net moves the selection, and the second port is the one
    // after it. The callers have checked that there are two ports.
    NldbPPort *firstPort = NLDB_GetCurrentPPortPTR(m_database);
    NldbNet *first = currentPortNet(powerGroundRule);
    if (!first)
        return false;
    NLDB_SelectPPortByPTR(m_database, firstPort);
    if (!NLDB_SelectNextPPort(m_database))
        return false;
    NldbNet *second = currentPortNet(powerGroundRule);
    return join(first, second);
}

// Gives the current component and each of its parts the type and calls `each` with each part current
// in turn; true when any call was.
template <class Each>
bool QVKxlParse::eachPartOfCurrentComponent(uint32_t type, Each &&each)
{
    // Taken first, since the part walk below covers all parts of the database and compares each
    // with this component.
    NldbComponent *component = NLDB_GetCurrentComponentPTR(m_database);
    NLDB_SetCurrentComponentType(m_database, type);
    bool any = false;
    for (bool p = NLDB_SelectFirstPart(m_database); p; p = NLDB_SelectNextPart(m_database)) {
        if (NLDB_GetCurrentPartComponentPTR(m_database) != component)
            continue;
        NldbPart *part = NLDB_GetCurrentPartPTR(m_database);
        NLDB_SetCurrentPartType(m_database, type);
        // The call stands on the right of |=, so it runs for each part even after one has
        // succeeded; an || here would stop at the first.
        any |= each();
        NLDB_SelectPartByPTR(m_database, part);
    }
    return any;
}

bool QVKxlParse::joinComponent(const QString &component, uint32_t type, bool powerGroundRule)
{
    // The count is checked before any type is written, so a component without exactly two ports is
    // refused unchanged.
    if (!NLDB_SelectComponentByID(m_database, Key(component).p())
        || NLDB_GetCurrentComponentNumberOfCPorts(m_database) != 2)
        return false;
    return eachPartOfCurrentComponent(type, [&] { return joinFirstTwoPorts(powerGroundRule); });
}

bool QVKxlParse::joinPart(const QString &part, uint32_t type, bool powerGroundRule)
{
    if (!NLDB_SelectPartByID(m_database, Key(part).p()) || NLDB_GetCurrentPartNumberOfPPorts(m_database) != 2)
        return false;
    // Written before the join, so the part keeps this type even if its nets turn out not to be
    // joinable.
    NLDB_SetCurrentPartType(m_database, type);
    return joinFirstTwoPorts(powerGroundRule);
}

bool QVKxlParse::connectComponentSeries(const QString &c, const QString &i1, const QString &n1, const QString &i2,
                                        const QString &n2, uint32_t type, bool powerGroundRule)
{
    if (!NLDB_SelectComponentByID(m_database, Key(c).p()))
        return false;
    // Converted once for all parts. The lambda uses the keys by reference, which is fine because
    // it is called before this function returns.
    const Key id1(i1), nr1(n1), id2(i2), nr2(n2);
    return eachPartOfCurrentComponent(type, [&] {
        NldbNet *first = pinNet(id1, nr1, powerGroundRule);
        NldbNet *second = first ? pinNet(id2, nr2, powerGroundRule) : nullptr;
        return join(first, second);
    });
}

bool QVKxlParse::connectPartSeries(const QString &p, const QString &i1, const QString &n1, const QString &i2,
                                   const QString &n2, uint32_t type, bool powerGroundRule)
{
    if (!NLDB_SelectPartByID(m_database, Key(p).p()))
        return false;
    NLDB_SetCurrentPartType(m_database, type);
    NldbNet *first = pinNet(Key(i1), Key(n1), powerGroundRule);
    if (!first)
        return false;
    // Both nets are looked up before the merge, so neither pointer can have been replaced by it.
    NldbNet *second = pinNet(Key(i2), Key(n2), powerGroundRule);
    return join(first, second);
}

bool QVKxlParse::testerJoinCurrentPart(const Key &i1, const Key &n1, const Key &i2, const Key &n2,
                                       uint32_t secondBit)
{
    NldbNet *first = pinNet(i1, n1, false);
    if (!first)
        return false;
    // Works on the net that pinNet has just left current, so it has to come before the second
    // lookup. The form without merging marks this net alone; that keeps the two sides of the
    // tester apart after the join, and connectedPorts depends on it.
    NLDB_ModifyCurrentNetType(m_database, 0x2000, 1);
    NldbNet *second = pinNet(i2, n2, false);
    if (!second)
        return false;
    NLDB_ModifyCurrentNetType(m_database, secondBit, 1);
    return join(first, second);
}

bool QVKxlParse::connectComponentTester(const QString &c, const QString &i1, const QString &n1, const QString &i2,
                                        const QString &n2, uint32_t secondBit)
{
    if (!NLDB_SelectComponentByID(m_database, Key(c).p()))
        return false;
    const Key id1(i1), nr1(n1), id2(i2), nr2(n2);
    return eachPartOfCurrentComponent(0x80, [&] { return testerJoinCurrentPart(id1, nr1, id2, nr2, secondBit); });
}

bool QVKxlParse::connectPartTester(const QString &p, const QString &i1, const QString &n1, const QString &i2,
                                   const QString &n2, uint32_t secondBit)
{
    if (!NLDB_SelectPartByID(m_database, Key(p).p()))
        return false;
    NLDB_SetCurrentPartType(m_database, 0x80);
    return testerJoinCurrentPart(Key(i1), Key(n1), Key(i2), Key(n2), secondBit);
}

bool QVKxlParse::createNet(const QString &part, const QString &id, const QString &nr)
{
    // The name tells what the net was made for. The number goes before the ID: part R5 with number
    // 2 gives NewNet_R5_2_0, or NewNet_R5_2_1 if that is taken.
    QString stem = QStringLiteral("NewNet");
    if (!part.isEmpty())
        stem += QLatin1Char('_') + part;
    if (!nr.isEmpty())
        stem += QLatin1Char('_') + nr;
    else if (!id.isEmpty())
        stem += QLatin1Char('_') + id;
    const QString name = firstFreeName(stem, [&](const Key &key) { return NLDB_SelectNetByID(m_database, key.p()); });
    if (!NLDB_CreateNet(ctx(), m_database, Key(name).p()))
        return false;
    // The mark that isNetGenerated asks for.
    NLDB_ModifyCurrentNetTypeUseMerging(m_database, 0x40000, 1);
    return true;
}

bool QVKxlParse::createComponent(const QString &part)
{
    // Part U3 gives NewComp_U3_0, or the next free number.
    QString stem = QStringLiteral("NewComp");
    if (!part.isEmpty())
        stem += QLatin1Char('_') + part;
    const QString name =
        firstFreeName(stem, [&](const Key &key) { return NLDB_SelectComponentByID(m_database, key.p()); });
    return NLDB_CreateComponent(ctx(), m_database, Key(name).p()) != 0;
}

// A new net with a terminal for the current part port, linked both ways; the net stays current.
bool QVKxlParse::attachNewNet(const QString &part, const QString &id, const QString &nr)
{
    // NLDB_CreateTerminal is given no net, so the net has to be created, and thus current, before
    // it. The part port must have been selected by the caller.
    if (!createNet(part, id, nr) || !NLDB_CreateTerminal(ctx(), m_database))
        return false;
    NLDB_SetCurrentTerminalPPort(m_database);
    NLDB_SetCurrentPPortTerminal(m_database);
    return true;
}

// One side of a wiring: the part and port (created when missing) and its net, which stays current.
NldbNet *QVKxlParse::wireSide(const QString &part, const QString &id, const QString &nr)
{
    // A missing part is created together with a component of its own, and the two are linked while
    // both are current.
    if (!NLDB_SelectPartByID(m_database, Key(part).p())) {
        if (!NLDB_CreatePart(ctx(), m_database, Key(part).p()) || !createComponent(part))
            return nullptr;
        NLDB_SetCurrentPartComponent(m_database);
    }
    bool created = false;
    if (!NLDB_SelectPPortFromCurrentPartByIDandNR(m_database, Key(id).p(), Key(nr).p())) {
        if (!NLDB_CreateFullPPort(ctx(), m_database, Key(id).p(), Key(nr).p(), 0))
            return nullptr;
        created = true;
    }
    // Without a terminal the port gets a new net; otherwise the net it already has is used, so
    // wiring the same port twice adds to one net.
    if (!NLDB_GetCurrentPPortTerminalPTR(m_database)) {
        if (!attachNewNet(part, id, nr))
            return nullptr;
    } else {
        if (!NLDB_SelectTerminalFromCurrentPPort(m_database))
            return nullptr;
        if (created) {
            NLDB_SetCurrentTerminalPPort(m_database);
            NLDB_SetCurrentPPortTerminal(m_database);
        }
        if (!NLDB_SelectNetFromCurrentTerminal(m_database))
            return nullptr;
    }
    // Tested last, once a net is current on either path. The part and port created above stay even
    // when the wiring is refused here.
    if (netHasAny(m_database, kNoJoin))
        return nullptr;
    return NLDB_GetCurrentNetPTR(m_database);
}

bool QVKxlParse::wireParts(const QString &p1, const QString &i1, const QString &n1, const QString &p2,
                           const QString &i2, const QString &n2, uint32_t testerBit)
{
    NldbNet *first = wireSide(p1, i1, n1);
    if (!first)
        return false;
    // Marks the net that wireSide left current, so this has to happen before the second side is
    // looked up.
    if (testerBit)
        NLDB_ModifyCurrentNetType(m_database, 0x2000, 1);
    NldbNet *second = wireSide(p2, i2, n2);
    if (!second)
        return false;
    if (testerBit)
        NLDB_ModifyCurrentNetType(m_database, testerBit, 1);
    return join(first, second);
}

bool QVKxlParse::connectBoardPort(const QString &boardPort, const QString &part, const QString &id,
                                  const QString &nr)
{
    // The board port has to exist and be joinable. It is checked before wireSide, so a refused
    // board port creates no part.
    if (!NLDB_SelectBPortByID(m_database, Key(boardPort).p()) || !NLDB_SelectTerminalFromCurrentBPort(m_database)
        || !NLDB_SelectNetFromCurrentTerminal(m_database) || netHasAny(m_database, kNoJoin))
        return false;
    NldbNet *boardNet = NLDB_GetCurrentNetPTR(m_database);
    NldbNet *partNet = wireSide(part, id, nr);
    return partNet && join(boardNet, partNet);
}

bool QVKxlParse::markBScanPart(const QString &part)
{
    if (!NLDB_SelectPartByID(m_database, Key(part).p())) {
        error(tr("BScan device '%1' not in netlist file").arg(part));
        return false;
    }
    // Both the part and its component get the mark; isCurrentPartBScan reads the one on the part.
    NLDB_SetCurrentPartType(m_database, 0x1);
    NLDB_SetCurrentPartComponentType(m_database, 0x1);
    return true;
}

bool QVKxlParse::definePartPin(const QString &part, const QString &id, const QString &nr, int typeCode,
                               bool selfSensing)
{
    if (!NLDB_SelectPartByID(m_database, Key(part).p()))
        return false;
    const Key idKey(id), nrKey(nr);
    // The number identifies the pin first: a port with number 3 takes over the given ID. Failing
    // that, a port with the given ID takes over the number, and just when neither is found is a
    // port created. Both keys thus end up on one port.
    if (NLDB_SelectPPortFromCurrentPartByNR(m_database, nrKey.p())) {
        NLDB_SetCurrentPPortID(ctx(), m_database, idKey.p());
    } else if (NLDB_SelectPPortFromCurrentPartByID(m_database, idKey.p())) {
        NLDB_SetCurrentPPortNR(ctx(), m_database, nrKey.p());
    } else if (!NLDB_CreateFullPPort(ctx(), m_database, idKey.p(), nrKey.p(), 0)) {
        return false;
    }
    // An unknown code gives 0, so the stored type becomes 0 and the direction stays as it was.
    const TypeCode code = toStored(typeCode);
    NLDB_SetCurrentPPortType(m_database, uint32_t(code.stored));
    // Type, direction and self sensing are written to the port of the part and to that of its
    // component, so that describePPort and describeCPort report the same.
    NLDB_SetCurrentPPortCPortType(m_database, uint32_t(code.stored));
    if (code.direction) {
        NLDB_SetCurrentPPortDirection(m_database, uint32_t(code.direction));
        NLDB_SetCurrentPPortCPortDirection(m_database, uint32_t(code.direction));
    }
    NLDB_SetCurrentPPortSelfSensing(m_database, selfSensing ? 1 : 0);
    NLDB_SetCurrentPPortCPortSelfSensing(m_database, selfSensing ? 1 : 0);
    // The mark below needs a net to sit on, so a port without a terminal gets one with a new net.
    if (!NLDB_GetCurrentPPortTerminalPTR(m_database) && !attachNewNet(part, id, nr))
        return false;
    uint32_t bit = 0;
    // Some pin types say what their net is: interface code 14 is stored as 7 and marks the net as
    // setNetPower does, code 15 is stored as 8 and marks it as ground. For the other types the
    // work is done.
    switch (code.stored) {
    case 7: bit = 0x4; break;
    case 8: bit = 0x8; break;
    case 9: bit = 0x800000; break;
    case 10: bit = 0x100000; break;
    case 11: bit = 0x200000; break;
    case 12: bit = 0x400000; break;
    case 13: bit = 0x80000; break;
    case 44: bit = 0x1000000; break;
    case 45: case 46: bit = 0x2000000; break;
    default: return true;
    }
    if (!NLDB_SelectTerminalFromCurrentPPort(m_database) || !NLDB_SelectNetFromCurrentTerminal(m_database))
        return false;
    NLDB_ModifyCurrentNetTypeUseMerging(m_database, bit, 1);
    return true;
}

bool QVKxlParse::setNetKind(const QString &net, uint32_t bit)
{
    if (!NLDB_SelectNetByID(m_database, Key(net).p()))
        return false;
    // With bit 0x4 the loop clears 0x8, sets 0x4 and clears 0x1000000 and 0x2000000, so an earlier
    // kind does not linger beside the new one.
    for (const uint32_t b : {0x8u, 0x4u, 0x1000000u, 0x2000000u})
        NLDB_ModifyCurrentNetTypeUseMerging(m_database, b, b == bit ? 1 : 0);
    return true;
}

bool QVKxlParse::markPin(const QString &part, const QString &id, const QString &nr, uint32_t bit)
{
    if (!NLDB_SelectPartByID(m_database, Key(part).p())
        || !NLDB_SelectPPortFromCurrentPartByIDandNR(m_database, Key(id).p(), Key(nr).p())
        || !NLDB_SelectTerminalFromCurrentPPort(m_database))
        return false;
    NLDB_ModifyCurrentTerminalType(m_database, bit, 1);
    // 0x10 and 0x20 are the drive marks. A driven level holds for the whole net, which
    // collectNetTerminals reads for its low and high lists; the other marks concern the pin alone.
    if (bit == 0x10 || bit == 0x20) {
        if (!NLDB_SelectNetFromCurrentTerminal(m_database))
            return false;
        NLDB_ModifyCurrentNetTypeUseMerging(m_database, bit, 1);
    }
    return true;
}

NldbDatabase *QVKxlParse_database(QViKxlParse *object)
{
    // The cast is unchecked, so the object must come from CreateQVKxlParse or clone. The database
    // stays owned by the object and is gone after destroy.
    return object ? static_cast<QVKxlParse *>(object)->m_database : nullptr;
}

// ---- factory -------------------------------------------------------------------------------------

extern "C" __attribute__((visibility("default"))) QViKxlParse *CreateQVKxlParse(MessageSink *host)
{
    if (!host)
        return nullptr;
    // No exception may leave through the C interface, so whatever is thrown inside becomes a null
    // result, like a failed allocation or a failed init.
    try {
        auto *object = new (std::nothrow) QVKxlParse(host);
        if (!object)
            return nullptr;
        if (!object->init()) {
            object->destroy();
            return nullptr;
        }
        return object;
    } catch (...) {
        return nullptr;
    }
}
