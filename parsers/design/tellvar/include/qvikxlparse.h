// QViKxlParse: the parser object that tellvar hands out for one netlist. It owns a netlist
// database, fills it from a KXL file and enriches it from the NIF, DIF, ADP and MIF files of the
// board, whose readers it loads by name (delvik, vendrel). The order of the virtual operations is
// part of the interface; do not reorder or insert.
#ifndef TELLVAR_QVIKXLPARSE_H
#define TELLVAR_QVIKXLPARSE_H

#include "qviauxparser.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

// A forward declaration is enough because this header only passes the host as a pointer. Code that
// makes or uses a MessageSink must include its full definition.
struct MessageSink;

// A port as the queries describe it. type is the parser interface's port-type code (1..18, 0 for
// any other), which differs from the code stored in the database.
class QVKxlPort
{
public:
    // The string alone does not say whether it names a part or a component. That follows from the
    // call that filled the port, so keep ports from component queries apart from ports of parts.
    QString device;           // part ID (component ID for a component port; empty for a board port)
    QString port;             // port ID
    QString number;           // port NR
    int32_t testerFlagged = 0; // 1 when the port's net carries the flagged tester bit 0x8000
    // These are the same numbers as NLDB_DIR_INPUT, NLDB_DIR_OUTPUT and NLDB_DIR_INOUT, so no
    // translation is needed between this field and the database, apart from other values becoming
    // 0.
    int32_t direction = 0;    // 1 INPUT, 2 OUTPUT, 3 INOUT, else 0
    // Because the coding differs, do not hand this value to NLDB_SetCurrentPPortType or compare it
    // with NLDB_GetCurrentPPortType. Both use the stored code and would accept the wrong number
    // without complaint.
    int32_t type = 0;         // interface port-type code
};

// This is only another name for QList<QVKxlPort>, so lists declared either way can be passed to
// the queries below.
typedef QList<QVKxlPort> QVKxlPortList;

// Under the usual GCC and Clang ABI the virtual table follows the order of declaration, after the
// slots of the base class. One inserted operation shifts every later slot, and a caller built
// against the old order would then run a neighbouring operation with the wrong arguments.
class QV_AUXPARSER_VISIBLE QViKxlParse : public QViAuxParser
{
public:
    // ---- object, files and models ----
    virtual bool load(const QString &fileName) = 0;
    // The protected destructor keeps callers from deleting the returned parser directly, just as
    // with the one from the factory. It has to be given up through destroy() as well.
    virtual QViKxlParse *clone() = 0;
    virtual bool hasNifOrDifFile() = 0;
    // The DIF file comes first although the name says NIF first. Both arguments are strings, so
    // the compiler does not notice when they are swapped.
    virtual bool importNifDif(const QString &difFile, const QString &nifFile) = 0;
    virtual bool importNifDifFiles() = 0;
    virtual bool hasAdpFile() = 0;
    virtual bool importAdp(const QString &adpFile) = 0;
    virtual bool importAdpFile() = 0;
    virtual bool fileExists(const QString &path) = 0;
    virtual bool loadMif(const QString &fileName) = 0;
    virtual bool applyModels(const QStringList &parts, const QStringList &models) = 0;
    virtual bool applyModel(const QString &part, const QString &model) = 0;
    virtual QString firstModel(QString &group, int *pinPairCount) = 0;
    // No position is passed in, so the parser object itself remembers where the walk stands. Start
    // with firstModel, and do not interleave two walks over models on one object.
    virtual QString nextModel(QString &group, int *pinPairCount) = 0;
    virtual void modelGroups(QStringList &groups) = 0;
    // ---- level queries ----
    virtual bool connectedPorts(const QVKxlPort &port, QList<QVKxlPort> &ports, bool byType, bool byDirection) = 0;
    // The low list comes before the high list and both have the same type, so a swap compiles. The
    // two trailing flags are equally easy to exchange; keep the order type, then direction, as in
    // connectedPorts.
    virtual bool collectTiedPorts(QList<QVKxlPort> &lowPorts, QList<QVKxlPort> &highPorts, bool byType,
                                  bool byDirection) = 0;
    // ---- connection editing ----
    virtual bool joinComponentPinsResistor(const QString &component) = 0;
    virtual bool joinComponentPinsTransparent(const QString &component) = 0;
    virtual bool joinPartPinsResistor(const QString &part) = 0;
    virtual bool joinPartPinsTransparent(const QString &part) = 0;
    virtual bool connectComponentPinsResistor(const QString &component, const QString &nr1, const QString &nr2) = 0;
    // The longer overload takes ID then number for each pin, the shorter one only numbers. The
    // count of strings selects the overload: 3 or 5 here, while a call with 4 matches neither and
    // fails to compile.
    virtual bool connectComponentPinsResistor(const QString &component, const QString &id1, const QString &nr1,
                                              const QString &id2, const QString &nr2) = 0;
    virtual bool connectComponentPinsTransparent(const QString &component, const QString &nr1, const QString &nr2) = 0;
    virtual bool connectComponentPinsTransparent(const QString &component, const QString &id1, const QString &nr1,
                                                 const QString &id2, const QString &nr2) = 0;
    virtual bool connectComponentPinsTester(const QString &component, const QString &nr1, const QString &nr2) = 0;
    virtual bool connectComponentPinsTester(const QString &component, const QString &id1, const QString &nr1,
                                            const QString &id2, const QString &nr2) = 0;
    virtual bool connectComponentPinsTesterFlagged(const QString &component, const QString &nr1,
                                                   const QString &nr2) = 0;
    virtual bool connectComponentPinsTesterFlagged(const QString &component, const QString &id1, const QString &nr1,
                                                   const QString &id2, const QString &nr2) = 0;
    // These calls name a part, the placed instance, while the connectComponentPins calls name a
    // component, the library type. Both are plain strings, so check which kind of ID is at hand
    // before choosing.
    virtual bool connectPinsResistor(const QString &part, const QString &nr1, const QString &nr2) = 0;
    virtual bool connectPinsResistor(const QString &part, const QString &id1, const QString &nr1, const QString &id2,
                                     const QString &nr2) = 0;
    virtual bool connectPinsTransparent(const QString &part, const QString &nr1, const QString &nr2) = 0;
    virtual bool connectPinsTransparent(const QString &part, const QString &id1, const QString &nr1,
                                        const QString &id2, const QString &nr2) = 0;
    virtual bool connectPinsTester(const QString &part, const QString &nr1, const QString &nr2) = 0;
    virtual bool connectPinsTester(const QString &part, const QString &id1, const QString &nr1, const QString &id2,
                                   const QString &nr2) = 0;
    virtual bool connectPinsTesterFlagged(const QString &part, const QString &nr1, const QString &nr2) = 0;
    virtual bool connectPinsTesterFlagged(const QString &part, const QString &id1, const QString &nr1,
                                          const QString &id2, const QString &nr2) = 0;
    virtual bool connectParts(const QString &part1, const QString &nr1, const QString &part2, const QString &nr2) = 0;
    // Each side is given as part, ID, number, so the six strings fall into two groups of three.
    // The shorter overload leaves out both IDs; there is no form that gives the ID for one side
    // only.
    virtual bool connectParts(const QString &part1, const QString &id1, const QString &nr1, const QString &part2,
                              const QString &id2, const QString &nr2) = 0;
    virtual bool connectPartsTester(const QString &part1, const QString &nr1, const QString &part2,
                                    const QString &nr2) = 0;
    virtual bool connectPartsTester(const QString &part1, const QString &id1, const QString &nr1,
                                    const QString &part2, const QString &id2, const QString &nr2) = 0;
    virtual bool connectPartsTesterFlagged(const QString &part1, const QString &nr1, const QString &part2,
                                           const QString &nr2) = 0;
    virtual bool connectPartsTesterFlagged(const QString &part1, const QString &id1, const QString &nr1,
                                           const QString &part2, const QString &id2, const QString &nr2) = 0;
    virtual bool connectBoardPort(const QString &boardPort, const QString &part, const QString &nr) = 0;
    virtual bool connectBoardPort(const QString &boardPort, const QString &part, const QString &id,
                                  const QString &nr) = 0;
    virtual bool markBScanPart(const QString &part) = 0;
    // An int and a bool convert into each other silently, so swapping the last two arguments
    // compiles. A type code of 5 passed as selfSensing would turn into true, and the flag would
    // arrive as type 0 or 1.
    virtual bool definePartPin(const QString &part, const QString &id, const QString &nr, int typeCode,
                               bool selfSensing) = 0;
    virtual bool setNetGround(const QString &net) = 0;
    virtual bool setNetPower(const QString &net) = 0;
    virtual bool setNetPowerNeg(const QString &net) = 0;
    virtual bool setNetPowerRef(const QString &net) = 0;
    virtual bool setNetSignal(const QString &net) = 0;
    virtual bool markPinNotDriver(const QString &part, const QString &nr) = 0;
    virtual bool markPinNotDriver(const QString &part, const QString &id, const QString &nr) = 0;
    virtual bool markPinDrive0(const QString &part, const QString &nr) = 0;
    virtual bool markPinDrive0(const QString &part, const QString &id, const QString &nr) = 0;
    virtual bool markPinDrive1(const QString &part, const QString &nr) = 0;
    virtual bool markPinDrive1(const QString &part, const QString &id, const QString &nr) = 0;
    virtual bool markPinNotListed(const QString &part, const QString &nr) = 0;
    virtual bool markPinNotListed(const QString &part, const QString &id, const QString &nr) = 0;
    virtual bool markPinSense0(const QString &part, const QString &nr) = 0;
    virtual bool markPinSense0(const QString &part, const QString &id, const QString &nr) = 0;
    virtual bool markPinSense1(const QString &part, const QString &nr) = 0;
    virtual bool markPinSense1(const QString &part, const QString &id, const QString &nr) = 0;
    // ---- stepping and predicates ----
    virtual QString firstComponent(int *cportCount) = 0;
    // The walk continues from a position kept behind the object, and the database has one cursor
    // per kind of record. Do not assume that the position survives other queries or edits made
    // between two steps.
    virtual QString nextComponent(int *cportCount) = 0;
    virtual QString firstPart(QString &component, int *cportCount) = 0;
    virtual QString nextPart(QString &component, int *cportCount) = 0;
    // This takes no part name and answers for the part that the walk has reached, so it belongs
    // after firstPart or nextPart. markBScanPart, in contrast, names its part.
    virtual bool isCurrentPartBScan() = 0;
    virtual QString firstNet() = 0;
    virtual QString nextNet() = 0;
    virtual bool isNetOfPinType1() = 0;
    virtual bool isNetOfPinType2() = 0;
    virtual bool isNetOfPinType3() = 0;
    virtual bool isNetOfPinType4() = 0;
    virtual bool isNetOfPinType5() = 0;
    // The net tests refer to the net reached by firstNet or nextNet. The matching setters such as
    // setNetGround take a net name instead, so testing a net that was just set by name first
    // requires stepping to it.
    virtual bool isNetGround() = 0;
    virtual bool isNetPower() = 0;
    virtual bool isNetPowerNeg() = 0;
    virtual bool isNetPowerRef() = 0;
    virtual bool isNetGenerated() = 0;
    virtual QVKxlPort firstCPort() = 0;
    virtual QVKxlPort nextCPort() = 0;
    virtual QVKxlPort firstPPort() = 0;
    // The port is returned by value with its own strings and no database handle. It can be kept
    // after the walk moves on, but it does not follow later changes to the database.
    virtual QVKxlPort nextPPort() = 0;
    virtual QVKxlPort firstTerminal() = 0;
    virtual QVKxlPort nextTerminal() = 0;

protected:
    // Being protected, it makes delete on a QViKxlParse pointer a compile error outside the class
    // family. The object must be released by the module that made it, through destroy().
    ~QViKxlParse() = default;
};

extern "C" {
// A caller that looks the factory up by name at run time casts the address to this type, and
// nothing checks the cast. Keep it in step with the declaration below; extern "C" keeps the symbol
// name free of C++ mangling so that the lookup works.
typedef QViKxlParse *(*CreateQVKxlParseProc)(MessageSink *host);
// Null for a null host or when the object or its database cannot be made. Delete with destroy().
QV_AUXPARSER_VISIBLE QViKxlParse *CreateQVKxlParse(MessageSink *host);
}

#endif // TELLVAR_QVIKXLPARSE_H
