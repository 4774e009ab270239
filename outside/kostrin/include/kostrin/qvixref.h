// QViXRef: the board cross-reference object that libkostrin_64.so hands out from CreateQVXRef.
//
// The operations are addressed by position. The ones in use stand at their fixed positions; the
// positions between them are kept free (reservedN, doing nothing) so that the layout stays put.
#pragma once

#include <kelmont/qvidentifiers.h>
#include <qviauxparser.h>

#include <QtCore/QString>

#define QVIXREF_RESERVED(n) \
    virtual void reserved##n() {}

class QV_AUXPARSER_VISIBLE QViXRef : public QViAuxParser
{
public:
    QVIXREF_RESERVED(2)
    QVIXREF_RESERVED(3)
    // Reads the cross-reference file; false when it cannot be read (nothing is kept then).
    virtual bool open(const QString &fileName) = 0;
    // Why the last open failed on a line of the file: "line N: " and the rule the line broke;
    // empty when the file was read, or could not be opened at all.
    virtual QString openError() const = 0;
    QVIXREF_RESERVED(6) QVIXREF_RESERVED(7) QVIXREF_RESERVED(8)
    QVIXREF_RESERVED(9) QVIXREF_RESERVED(10) QVIXREF_RESERVED(11) QVIXREF_RESERVED(12)
    // Board names in file order: the first, then the next; false when there is none.
    virtual bool getFirstBoardName(QString &board) = 0;
    // Boards with their types; the two numbers are not used.
    virtual bool getFirstBoard(QString &board, QString &type, int, int) = 0;
    virtual bool getNextBoardName(QString &board) = 0;
    virtual bool getNextBoard(QString &board, QString &type, int, int) = 0;
    QVIXREF_RESERVED(17) QVIXREF_RESERVED(18) QVIXREF_RESERVED(19) QVIXREF_RESERVED(20)
    QVIXREF_RESERVED(21) QVIXREF_RESERVED(22) QVIXREF_RESERVED(23) QVIXREF_RESERVED(24)
    QVIXREF_RESERVED(25) QVIXREF_RESERVED(26) QVIXREF_RESERVED(27) QVIXREF_RESERVED(28)
    QVIXREF_RESERVED(29) QVIXREF_RESERVED(30) QVIXREF_RESERVED(31) QVIXREF_RESERVED(32)
    QVIXREF_RESERVED(33) QVIXREF_RESERVED(34) QVIXREF_RESERVED(35) QVIXREF_RESERVED(36)
    QVIXREF_RESERVED(37) QVIXREF_RESERVED(38) QVIXREF_RESERVED(39) QVIXREF_RESERVED(40)
    QVIXREF_RESERVED(41) QVIXREF_RESERVED(42) QVIXREF_RESERVED(43)
    // Pins of the net named by net on board: the first, then the next; false after the last.
    // netName is the name asked for by the caller and is not used for the look-up. The texts
    // marked unused are cleared.
    virtual bool getFirstNetPin(const QString &netName, const QString &net, const QString &board, QString &pinId,
                                QString &pinNumber, QString &pinType, QString &device, QString &unused1,
                                QString &direction, QString &unused2, QString &unused3, QString &unused4,
                                QString &partClass) = 0;
    QVIXREF_RESERVED(45)
    virtual bool getNextNetPin(const QString &netName, const QString &net, const QString &board, QString &pinId,
                               QString &pinNumber, QString &pinType, QString &device, QString &unused1,
                               QString &direction, QString &unused2, QString &unused3, QString &unused4,
                               QString &partClass) = 0;
    QVIXREF_RESERVED(47) QVIXREF_RESERVED(48) QVIXREF_RESERVED(49) QVIXREF_RESERVED(50)
    QVIXREF_RESERVED(51) QVIXREF_RESERVED(52) QVIXREF_RESERVED(53) QVIXREF_RESERVED(54)
    QVIXREF_RESERVED(55) QVIXREF_RESERVED(56) QVIXREF_RESERVED(57) QVIXREF_RESERVED(58)
    QVIXREF_RESERVED(59) QVIXREF_RESERVED(60) QVIXREF_RESERVED(61) QVIXREF_RESERVED(62)
    QVIXREF_RESERVED(63) QVIXREF_RESERVED(64) QVIXREF_RESERVED(65) QVIXREF_RESERVED(66)
    QVIXREF_RESERVED(67) QVIXREF_RESERVED(68) QVIXREF_RESERVED(69) QVIXREF_RESERVED(70)
    QVIXREF_RESERVED(71) QVIXREF_RESERVED(72) QVIXREF_RESERVED(73) QVIXREF_RESERVED(74)
    // The nets connected to every net of that name (the net itself included), replacing the list.
    virtual bool getConnectedNets(const QString &netName, QVNetIdList &nets, int) = 0;
    QVIXREF_RESERVED(76) QVIXREF_RESERVED(77) QVIXREF_RESERVED(78) QVIXREF_RESERVED(79)
    QVIXREF_RESERVED(80) QVIXREF_RESERVED(81) QVIXREF_RESERVED(82)
    // The IEEE 1149.6 identity of the net (empty when it has none); false only without a file.
    virtual bool getDot6NetIdentifier(const QString &netName, QVDot6NetIdentifier &identifier, int) = 0;

protected:
    QViXRef() = default;
    ~QViXRef() = default;
};

#undef QVIXREF_RESERVED

extern "C" {
typedef QViXRef *(*CreateQVXRefFn)();
}
