/*
 * Runs the parses of the four parser objects and checks what the grammars have read. Each parse()
 * gives the shared driver a callback that lets a generated recognizer fill the object and, except
 * for NIF, a second one that checks the records. The checks run only after a grammar run without
 * errors, and one message from them is enough to make parse() return false, though the records
 * stay in their lists. As a further parse appends, the checks also go over the records of earlier
 * ones.
 */
#include "delvikobjects.h"

#include <QtCore/QObject>

#include <new>

// ---------------------------------------------------------------------------------------------
// NIF

bool QVNifParser::isVersion2Text(const QString &version)
{
    // Any text other than the two listed counts, so "2.0", "2.1" and an unknown "3.0" all give
    // true, while an unset version is treated like "1.0".
    return !version.isEmpty() && version != QLatin1String("1.0") && version != QLatin1String("1.1");
}

bool QVNifParser::isVersion2() const
{
    return isVersion2Text(version);
}

bool QVNifParser::hasExtendedKeywords() const
{
    // This is not a subset of isVersion2(): "1.1" gives true here and false there, "2.0" the
    // reverse, and "2.1" gives true in both.
    return !version.isEmpty() && version != QLatin1String("1.0") && version != QLatin1String("2.0");
}

bool QVNifParser::parse(const QString &name)
{
    // The empty last argument means no checks: the grammar alone decides the result.
    return runParse(name, [this](FILE *file) { return delvik::runNifGrammar(this, file); }, {});
}

// ---------------------------------------------------------------------------------------------
// DIF, BIL and MIF checks

namespace {

// The component check of one record: a name, and a kind of 1 (cell) or 2 (instance).
template <class Record>
void checkComponent(const Record *record, QStringList &messages)
{
    // A record gets one message at most, as the kind is tested only when there is a name. The
    // unknown kind is printed as its number, read from m_kind, which the public interfaces lack;
    // hence the casts to the concrete types in the callers.
    if (record->name().isEmpty())
        messages.append(QObject::tr("Error : Component name is not specified"));
    else if (!record->isCell() && !record->isInstance())
        messages.append(QObject::tr("Error : Unknown component Type '%1'", "%1 = eType")
                            .arg(record->m_kind));
}

QStringList packageNames(const qvDifPackageList &packages)
{
    // Name i belongs to package i, empty names included; the checks rely on this to get from a
    // name back to its package.
    QStringList names;
    names.reserve(packages.size());
    for (const qviDifPackage *package : packages)
        names.append(package->name());
    return names;
}

} // namespace

bool QVDifParser::parse(const QString &name)
{
    return runParse(
        name,
        [this](FILE *file) {
            // One recognizer serves three formats: the entry picks the format, and only the object
            // that belongs to it is passed.
            return delvik::runDifbilGrammar(delvik::DifbilEntry::Dif, this, nullptr, nullptr, file);
        },
        [this] { check(); });
}

void QVDifParser::check()
{
    for (const qviDifItem *item : std::as_const(items))
        checkComponent(static_cast<const qvDifItem *>(item), messages);

    const QStringList names = packageNames(packages);
    // An entry is marked when an equal name follows it, so the last one of a group stays unmarked:
    // A, B, A gives true, false, false and thus one message, and three equal names give two. First
    // names play no part.
    const QList<bool> repeated = delvik::laterDuplicates(names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).isEmpty())
            messages.append(QObject::tr("Error : RPack name is not specified"));
        // Not an else branch: of two nameless packs, the first gets both messages.
        if (repeated.at(i))
            messages.append(QObject::tr("Error : RPack name '%1' must be unique").arg(names.at(i)));
    }
}

bool QVBilParser::parse(const QString &name)
{
    return runParse(
        name,
        [this](FILE *file) {
            return delvik::runDifbilGrammar(delvik::DifbilEntry::Bil, nullptr, this, nullptr, file);
        },
        [this] { check(); });
}

void QVBilParser::check()
{
    for (const qviDifItem *item : std::as_const(items))
        checkComponent(static_cast<const qvDifItem *>(item), messages);
    for (const qviBilBypass *entry : std::as_const(bypasses))
        checkComponent(static_cast<const qvBilBypass *>(entry), messages);
    for (const qviBilProgram *entry : std::as_const(programs)) {
        // The meaning of the index depends on the program type, so the type is tested first. Type
        // 2 with index 12 is reported, with index 13 it passes.
        const int index = entry->programIndex();
        switch (entry->programType()) {
        case 1:
            if (index != 2001)
                messages.append(QObject::tr("Error : Unknown ISC index '%1'", "%1 = strFamily").arg(index));
            break;
        case 2:
            switch (index) {
            case 4: case 10: case 11: case 13: case 20: case 21: case 30: case 31:
                break;
            default:
                messages.append(QObject::tr("Error : Unknown RXM family-id '%1'", "%1 = strFamily").arg(index));
            }
            break;
        default:
            messages.append(QObject::tr("Error : Unknown program type '%1' (missing RXM or ISC)", "%1 = eType")
                                .arg(entry->programType()));
        }
        // Independent of the program test, so one entry can yield two messages.
        checkComponent(static_cast<const qvBilProgram *>(entry), messages);
    }
    for (const qviBilBoth *entry : std::as_const(boths))
        checkComponent(static_cast<const qvBilBoth *>(entry), messages);
}

bool QVMifParser::parse(const QString &name)
{
    return runParse(
        name,
        [this](FILE *file) {
            return delvik::runDifbilGrammar(delvik::DifbilEntry::Mif, nullptr, nullptr, this, file);
        },
        [this] { check(); });
}

void QVMifParser::check()
{
    const QStringList names = packageNames(items);
    const QList<bool> repeated = delvik::laterDuplicates(names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A model without a name is not also reported for a missing group.
        if (names.at(i).isEmpty())
            messages.append(QObject::tr("Error : Model name is not specified"));
        else if (!items.at(i)->hasGroup())
            messages.append(QObject::tr("Error : Model group name is not specified"));
        if (repeated.at(i))
            messages.append(QObject::tr("Error : Model name '%1' must be unique").arg(names.at(i)));
    }
}

QViMifParser *QVMifParser::clone() const
{
    QVMifParser *copy = new (std::nothrow) QVMifParser;
    if (!copy)
        return nullptr;
    try {
        copy->version = version;
        copy->fileName = fileName;
        copy->messages = messages;
        for (const qviDifPackage *source : items) {
            qvDifPackage *model = copy->items.appendPackage();
            // Thrown by hand so that a failed append takes the same cleanup path as a failed
            // string or list allocation.
            if (!model)
                throw std::bad_alloc();
            model->m_firstName = source->firstName();
            model->m_name = source->name();
            model->m_group = source->group();
            // Pairs are copied one by one because each object deletes its own records; sharing the
            // pointers would delete them twice.
            for (auto node = source->pinPairsBegin(); node != source->pinPairsEnd(); node = node.next()) {
                qvDifPinPair *pair = copy->items.appendPinPair(model);
                if (!pair)
                    throw std::bad_alloc();
                pair->m_firstPin = node->firstPin();
                pair->m_secondPin = node->secondPin();
                pair->m_kind = node->kind();
            }
        }
    } catch (const std::bad_alloc &) {
        // Frees the half-built copy together with the models and pairs already appended to it.
        copy->destroy();
        return nullptr;
    }
    return copy;
}
