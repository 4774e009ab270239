// The records that the delvik readers build and own, behind their interfaces.
#ifndef DELVIK_DELVIKRECORDS_H
#define DELVIK_DELVIKRECORDS_H

#include "delvik/qvibilparser.h"
#include "delvik/qvidifrecords.h"
#include "delvik/qvinifparser.h"

#include <QtCore/QHash>
#include <QtCore/QPair>

#include <memory>

// Deletes the records of a list of interface pointers whose objects are all of type Concrete.
template <class Concrete, class List>
void qvDeleteAllAs(List &list)
{
    for (auto *p : list)
        delete static_cast<Concrete *>(p);
    list.clear();
}

// Appends a record to a list that owns its records; the record is freed if appending fails.
// Returns the record, or null when there was none.
template <class List, class Record>
Record *qvAppendOwned(List &list, std::unique_ptr<Record> record)
{
    if (!record)
        return nullptr;
    list.append(record.get());
    return record.release();
}

// A list that owns its records and deletes them with itself.
template <class Base, class Concrete>
class qvOwningList final : public Base
{
public:
    qvOwningList() = default;
    qvOwningList(const qvOwningList &) = delete;
    qvOwningList &operator=(const qvOwningList &) = delete;
    ~qvOwningList() { qvDeleteAllAs<Concrete>(*this); }
};

// ---------------------------------------------------------------------------------------------
// NIF

// A range of nets: prefix, numbers and suffix ("DATA 0:7 -" stands for DATA0 to DATA7).
struct qvNifRange
{
    QString prefix;
    QString suffix; // null when the range ends with "-"
    qint32 first = -1; // -1 when absent
    qint32 last = -1;  // -1 when absent

    qint64 count() const;
    QString member(qint64 i) const;
    QString text() const;
};

struct qvNifNetName
{
    qint32 form = 0; // 1 range, 2 single name, 0 unset
    qvNifRange *range = nullptr; // owned
    QString name;
    QString device;

    qvNifNetName() = default;
    qvNifNetName(const qvNifNetName &) = delete;
    qvNifNetName &operator=(const qvNifNetName &) = delete;
    ~qvNifNetName() { delete range; }

    QString text() const;
    int count() const;
    QString member(int i) const;
};

class qvNifItem final : public qviNifItem
{
public:
    qint32 m_kind = 0;
    qvNifNetName source;
    qvNifNetName target;

    int kind() const override { return m_kind; }
    const QString &sourceName() const override { return source.name; }
    const QString &sourceDevice() const override { return source.device; }
    const QString &targetName() const override { return target.name; }
    const QString &targetDevice() const override { return target.device; }
    QString sourceText() const override { return source.text(); }
    QString targetText() const override { return target.text(); }
    int sourceForm() const override { return source.form; }
    int targetForm() const override { return target.form; }
    bool isKind(int kind) const override { return m_kind == kind; }
    bool hasSourceName() const override { return !source.name.isEmpty(); }
    bool hasSourceDevice() const override { return !source.device.isEmpty(); }
    bool hasTargetName() const override { return !target.name.isEmpty(); }
    bool hasTargetDevice() const override { return !target.device.isEmpty(); }
    bool sourceIsRange() const override { return source.form == 1; }
    bool sourceIsName() const override { return source.form == 2; }
    int sourceCount() const override { return source.count(); }
    QString sourceMember(int i) const override { return source.member(i); }
    QString targetMember(int i) const override { return target.member(i); }
};

typedef qvOwningList<QList<qviNifItem *>, qvNifItem> qvNifItemList;

// ---------------------------------------------------------------------------------------------
// DIF, BIL and MIF

class qvDifItem final : public qviDifItem
{
public:
    qint32 m_type = 0;
    qint32 m_kind = 0;
    QString m_firstName;
    QString m_name;

    int type() const override { return m_type; }
    const QString &name() const override { return m_name; }
    const QString &firstName() const override { return m_firstName; }
    bool hasName() const override { return !m_name.isEmpty(); }
    bool isCell() const override { return m_kind == 1; }
    bool isInstance() const override { return m_kind == 2; }
    bool isType(int type) const override { return m_type == type; }
};

class qvDifPinPair final : public qviDifPinPair
{
public:
    QString m_firstPin;
    QString m_secondPin;
    qint32 m_kind = 0;

    int kind() const override { return m_kind; }
    const QString &firstPin() const override { return m_firstPin; }
    const QString &secondPin() const override { return m_secondPin; }
    bool isKind(int kind) const override { return m_kind == kind; }
    bool hasFirstPin() const override { return !m_firstPin.isEmpty(); }
    bool hasSecondPin() const override { return !m_secondPin.isEmpty(); }
};

typedef qvOwningList<qviDifPinPairList, qvDifPinPair> qvDifPinPairList;

class qvDifPackage final : public qviDifPackage
{
public:
    QString m_firstName;
    QString m_name;
    QString m_group;
    qvDifPinPairList pinPairs;

    const QString &name() const override { return m_name; }
    const QString &firstName() const override { return m_firstName; }
    const QString &group() const override { return m_group; }
    bool hasName() const override { return !m_name.isEmpty(); }
    bool hasFirstName() const override { return !m_firstName.isEmpty(); }
    bool hasGroup() const override { return !m_group.isEmpty(); }
    qviDifPinPairNode pinPairsBegin() const override { return qviDifPinPairNode(&pinPairs, 0); }
    qviDifPinPairNode pinPairsEnd() const override { return qviDifPinPairNode(); }
    int pinPairCount() const override { return int(pinPairs.size()); }
};

typedef qvOwningList<qviDifItemList, qvDifItem> qvDifItemList;

// The package list keeps a current position, which appending moves to the new package, and an
// index of the first package of each name (and of each pair of first name and name), so that
// finding a package costs the same on long lists. The index is brought up to date when a find
// needs it: a package is appended before its names are read, and its names are fixed once the
// parse that built it has ended.
class qvDifPackageList final : public qviDifPackageList
{
public:
    qvDifPackageList() = default;
    qvDifPackageList(const qvDifPackageList &) = delete;
    qvDifPackageList &operator=(const qvDifPackageList &) = delete;
    ~qvDifPackageList() { qvDeleteAllAs<qvDifPackage>(*this); }

    // Takes ownership of the package; returns it.
    qvDifPackage *appendPackage(std::unique_ptr<qvDifPackage> package);
    qviDifPackage *find(const QString &name) const override;
    qviDifPackage *find(const QString &firstName, const QString &name) const override;

    qviDifPackage *first();
    qviDifPackage *next();

private:
    void updateIndex() const;

    mutable QHash<QString, qsizetype> m_byName;
    mutable QHash<QPair<QString, QString>, qsizetype> m_byBothNames;
    mutable qsizetype m_indexed = 0;
    qsizetype m_current = -1;
};

class qvBilBoth final : public qviBilBoth
{
public:
    qint32 m_kind = 0;
    QString m_firstName;
    QString m_name;

    const QString &name() const override { return m_name; }
    const QString &firstName() const override { return m_firstName; }
    bool hasName() const override { return !m_name.isEmpty(); }
    bool isCell() const override { return m_kind == 1; }
    bool isInstance() const override { return m_kind == 2; }
};

class qvBilBypass final : public qviBilBypass
{
public:
    qint32 m_mode = 0;
    qint32 m_kind = 0;
    QString m_firstName;
    QString m_name;
    QString m_instruction;

    int mode() const override { return m_mode; }
    const QString &name() const override { return m_name; }
    const QString &firstName() const override { return m_firstName; }
    const QString &instruction() const override { return m_instruction; }
    bool hasName() const override { return !m_name.isEmpty(); }
    bool isCell() const override { return m_kind == 1; }
    bool isInstance() const override { return m_kind == 2; }
    bool isMode(int mode) const override { return m_mode == mode; }
    bool isInstruction(const QString &text) const override { return m_instruction == text; }
};

class qvBilProgram final : public qviBilProgram
{
public:
    qint32 m_kind = 0;
    QString m_firstName;
    QString m_name;
    qint32 m_programType = 0;
    qint32 m_programIndex = 0;
    QString m_parameter;
    QString m_subParameter;

    const QString &name() const override { return m_name; }
    const QString &firstName() const override { return m_firstName; }
    bool hasName() const override { return !m_name.isEmpty(); }
    bool isCell() const override { return m_kind == 1; }
    bool isInstance() const override { return m_kind == 2; }
    const QString &parameter() const override { return m_parameter; }
    const QString &subParameter() const override { return m_subParameter; }
    int programType() const override { return m_programType; }
    int programIndex() const override { return m_programIndex; }
    bool isProgramType(int type) const override { return m_programType == type; }
    bool isProgramIndex(int index) const override { return m_programIndex == index; }
    bool hasParameter() const override { return !m_parameter.isEmpty(); }
    bool hasSubParameter() const override { return !m_subParameter.isEmpty(); }
};

typedef qvOwningList<qviBilBothList, qvBilBoth> qvBilBothList;
typedef qvOwningList<qviBilBypassList, qvBilBypass> qvBilBypassList;
typedef qvOwningList<qviBilProgramList, qvBilProgram> qvBilProgramList;

#endif // DELVIK_DELVIKRECORDS_H
