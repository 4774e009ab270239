// The records that the delvik readers build and own, behind their interfaces.
#ifndef DELVIK_DELVIKRECORDS_H
#define DELVIK_DELVIKRECORDS_H

#include "delvik/qvibilparser.h"
#include "delvik/qvidifrecords.h"
#include "delvik/qvinifparser.h"

#include <QtCore/QHash>
#include <QtCore/QPair>

#include <cstddef>
#include <new>
#include <vector>

#include <sys/mman.h>

// Records of one type, made in blocks of growing size: a record costs no heap call of its own and
// no allocation overhead, and all of them go with the pool (a reader's lists hold millions). The
// blocks are mapped from the system (16 KiB, doubling up to 1 MiB) and given back whole when the
// pool goes: taken from the heap they would leave holes between the strings of the records, and
// a heap that is read into again and again would grow.
template <class T>
class qvRecordPool
{
public:
    qvRecordPool() = default;
    qvRecordPool(const qvRecordPool &) = delete;
    qvRecordPool &operator=(const qvRecordPool &) = delete;
    ~qvRecordPool()
    {
        for (Block &block : m_blocks) {
            for (std::size_t i = 0; i < block.used; ++i)
                block.records[i].~T();
            munmap(static_cast<void *>(block.records), block.bytes);
        }
    }

    // A new default record, or null when memory is exhausted.
    T *make() noexcept
    {
        if (m_blocks.empty() || m_blocks.back().used == m_blocks.back().capacity) {
            if (!grow())
                return nullptr;
        }
        Block &block = m_blocks.back();
        return new (block.records + block.used++) T();
    }

private:
    static constexpr std::size_t kFirstBytes = std::size_t(16) << 10;
    static constexpr std::size_t kLargestBytes = std::size_t(1) << 20;
    static_assert(sizeof(T) <= kFirstBytes && alignof(T) <= 4096);

    struct Block
    {
        T *records;
        std::size_t used;
        std::size_t capacity;
        std::size_t bytes;
    };

    bool grow() noexcept
    {
        const std::size_t bytes = m_blocks.empty() ? kFirstBytes : qMin(m_blocks.back().bytes * 2, kLargestBytes);
        try {
            m_blocks.reserve(m_blocks.size() + 1);
        } catch (...) {
            return false;
        }
        void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return false;
        m_blocks.push_back(Block{static_cast<T *>(memory), 0, bytes / sizeof(T), bytes});
        return true;
    }

    std::vector<Block> m_blocks;
};

// A list of interface pointers to records that it makes and owns (in its pool). A record is made
// first and appended once it is filled in.
template <class Base, class Concrete>
class qvPooledList : public Base
{
public:
    qvPooledList() = default;
    qvPooledList(const qvPooledList &) = delete;
    qvPooledList &operator=(const qvPooledList &) = delete;

    // A new default record, owned by the list but not yet in it; null when memory is exhausted.
    Concrete *make() noexcept { return m_pool.make(); }

private:
    qvRecordPool<Concrete> m_pool;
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
    qvNifRange *range = nullptr; // in the item list's pool of ranges
    QString name;
    QString device;

    qvNifNetName() = default;
    qvNifNetName(const qvNifNetName &) = delete;
    qvNifNetName &operator=(const qvNifNetName &) = delete;

    QString text() const;
    int count() const;
    QString member(int i) const;

    // The unset reference (form 0, null texts).
    static const qvNifNetName &none();
};

class qvNifItem final : public qviNifItem
{
public:
    qint32 m_kind = 0;
    qvNifNetName source;
    // Only the kinds with a second reference ("=", EQ, "=" NOT) have one, from the item list's
    // pool; the others show the unset reference.
    qvNifNetName *m_target = nullptr;

    const qvNifNetName &target() const { return m_target ? *m_target : qvNifNetName::none(); }

    int kind() const override { return m_kind; }
    const QString &sourceName() const override { return source.name; }
    const QString &sourceDevice() const override { return source.device; }
    const QString &targetName() const override { return target().name; }
    const QString &targetDevice() const override { return target().device; }
    QString sourceText() const override { return source.text(); }
    QString targetText() const override { return target().text(); }
    int sourceForm() const override { return source.form; }
    int targetForm() const override { return target().form; }
    bool isKind(int kind) const override { return m_kind == kind; }
    bool hasSourceName() const override { return !source.name.isEmpty(); }
    bool hasSourceDevice() const override { return !source.device.isEmpty(); }
    bool hasTargetName() const override { return !target().name.isEmpty(); }
    bool hasTargetDevice() const override { return !target().device.isEmpty(); }
    bool sourceIsRange() const override { return source.form == 1; }
    bool sourceIsName() const override { return source.form == 2; }
    int sourceCount() const override { return source.count(); }
    QString sourceMember(int i) const override { return source.member(i); }
    QString targetMember(int i) const override { return target().member(i); }
};

class qvNifItemList final : public qvPooledList<QList<qviNifItem *>, qvNifItem>
{
public:
    qvRecordPool<qvNifRange> ranges;
    qvRecordPool<qvNifNetName> targets;
};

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

// The pin pairs of a package; they live in the pool of the package list.
typedef qviDifPinPairList qvDifPinPairList;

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

class qvDifItemList final : public qvPooledList<qviDifItemList, qvDifItem>
{
};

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

    // Appends a new package (made the current one) and returns it; null when memory is exhausted.
    qvDifPackage *appendPackage();
    // A new pin pair of a package of this list, appended to the package; null when memory is
    // exhausted.
    qvDifPinPair *appendPinPair(qvDifPackage *package);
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
    qvRecordPool<qvDifPinPair> m_pinPairs;
    qvRecordPool<qvDifPackage> m_packages;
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

class qvBilBothList final : public qvPooledList<qviBilBothList, qvBilBoth>
{
};
class qvBilBypassList final : public qvPooledList<qviBilBypassList, qvBilBypass>
{
};
class qvBilProgramList final : public qvPooledList<qviBilProgramList, qvBilProgram>
{
};

#endif // DELVIK_DELVIKRECORDS_H
