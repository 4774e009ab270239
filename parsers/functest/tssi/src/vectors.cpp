// Vector values: the meaning of the value characters, the value classes, and the passes over
// the statement list (expansion, duplicate marking, numbering).
#include "qvtssidata.h"

#include <QtCore/QHash>

#include <string>
#include <string_view>
#include <unordered_map>

namespace {

char upper(char value)
{
    return (value >= 'a' && value <= 'z') ? char(value - 'a' + 'A') : value;
}

// The value class: 0 and L -> L, 1 and H -> H, B and U -> U, C and D -> D, F and Z -> Z, N -> N,
// T -> T, anything else (? and X included) -> X. Case-sensitive.
char valueClass(char16_t value)
{
    switch (value) {
    case '0': case 'L': return 'L';
    case '1': case 'H': return 'H';
    case 'B': case 'U': return 'U';
    case 'C': case 'D': return 'D';
    case 'F': case 'Z': return 'Z';
    case 'N': return 'N';
    case 'T': return 'T';
    default: return 'X';
    }
}

// The class of a position; positions outside the values have class X.
char classAt(const QString &values, qint64 position)
{
    if (position < 0 || position >= values.size())
        return 'X';
    return valueClass(values.at(position).unicode());
}

// The values written as their classes: two values are equivalent exactly when these are equal.
void classForm(const QString &values, std::string &form)
{
    form.resize(size_t(values.size()));
    const QChar *data = values.constData();
    for (qsizetype i = 0; i < values.size(); ++i)
        form[size_t(i)] = valueClass(data[i].unicode());
}

bool sameClasses(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (valueClass(x[i].unicode()) != valueClass(y[i].unicode()))
            return false;
    return true;
}

bool isVectorStatement(const SlfStatement *statement)
{
    return (statement->flags & SlfStatement::Vector) && statement->vector;
}

// Vector statements by the hash of their class form; lookups compare the values themselves.
class ClassIndex
{
public:
    void insert(const SlfStatement *statement)
    {
        m_entries.emplace(hashOf(statement->vector->values), statement);
    }
    void erase(const SlfStatement *statement)
    {
        auto range = m_entries.equal_range(hashOf(statement->vector->values));
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == statement) {
                m_entries.erase(it);
                return;
            }
        }
    }
    bool containsEquivalent(const QString &values)
    {
        auto range = m_entries.equal_range(hashOf(values));
        for (auto it = range.first; it != range.second; ++it)
            if (sameClasses(it->second->vector->values, values))
                return true;
        return false;
    }

private:
    size_t hashOf(const QString &values)
    {
        classForm(values, m_form);
        return std::hash<std::string_view>()(m_form);
    }

    std::unordered_multimap<size_t, const SlfStatement *> m_entries;
    std::string m_form;
};

} // namespace

char QVTssiData::driveState(char value) const
{
    switch (upper(value)) {
    case '0': case 'D': case 'L': return 'D';
    case '1': case 'H': case 'U': return 'U';
    case '?': case 'B': case 'C': case 'N': case 'X': return 'N';
    default: return 'Z';
    }
}

char QVTssiData::expectState(char value) const
{
    switch (upper(value)) {
    case '0': case 'C': case 'D': case 'L': return 'L';
    case '1': case 'B': case 'H': case 'U': return 'H';
    case 'F': case 'T': case 'Z': return 'T';
    default: return 'X';
    }
}

char QVTssiData::strictDriveState(char value) const
{
    switch (upper(value)) {
    case 'D': return 'D';
    case 'U': return 'U';
    case 'B': case 'C': case 'N': return 'N';
    default: return 'Z';
    }
}

char QVTssiData::strictExpectState(char value) const
{
    switch (upper(value)) {
    case '0': case 'L': return 'L';
    case '1': case 'H': return 'H';
    case 'T': return 'T';
    default: return 'X';
    }
}

bool QVTssiData::isDriveValue(char value) const
{
    switch (value) {
    case 'B': case 'C': case 'D': case 'N': case 'U': case 'Z': return true;
    default: return false;
    }
}

bool QVTssiData::isExpectValue(char value) const
{
    switch (value) {
    case 'H': case 'L': case 'T': case 'X': return true;
    default: return false;
    }
}

bool QVTssiData::isUndeterminedValue(char value) const
{
    switch (value) {
    case '?': case 'B': case 'C': case 'N': case 'X': return true;
    default: return false;
    }
}

bool QVTssiData::isHighImpedanceValue(char value) const
{
    switch (value) {
    case 'F': case 'T': case 'Z': return true;
    default: return false;
    }
}

QString QVTssiData::waitUnitName(qint32 unitCode) const
{
    switch (unitCode) {
    case 1: return QStringLiteral("NS");
    case 2: return QStringLiteral("US");
    case 3: return QStringLiteral("MS");
    case 4: return QStringLiteral("S");
    case 5: return QStringLiteral("TCK");
    default: return QString();
    }
}

qint32 QVTssiData::waitUnitCode(const QString &unitName) const
{
    static const char *const names[] = {"NS", "US", "MS", "S", "TCK"};
    const QString name = unitName.toUpper();
    for (int i = 0; i < 5; ++i)
        if (name == QLatin1String(names[i]))
            return i + 1;
    return 0;
}

bool QVTssiData::sameVectorValues(const QString &values, const SlfVector *vector) const
{
    if (!vector)
        return values.isEmpty();
    return sameClasses(values, vector->values);
}

void QVTssiData::expandVectors()
{
    constexpr quint32 skipped = SlfStatement::Excluded | SlfStatement::Duplicate | SlfStatement::Expanded;
    // The vector statements present before the pass, by class form, kept up to date as their
    // values change.
    ClassIndex present;
    for (const SlfStatement *statement : std::as_const(statements))
        if (isVectorStatement(statement))
            present.insert(statement);

    SlfStatementList result;
    result.reserve(statements.size());
    qsizetype w = 0;
    for (SlfStatement *statement : std::as_const(statements)) {
        result.append(statement);
        if (!isVectorStatement(statement) || (statement->flags & skipped))
            continue;
        present.erase(statement);
        QString &values = statement->vector->values;
        if (w == 0)
            w = values.size();

        // Complementary nets: a driven net's undetermined partner gets the opposite generated value.
        for (const SdfNet *net : std::as_const(nets)) {
            if (net->partner <= 0)
                continue;
            const qint64 g = qint64(net->index) - 1;
            const qint64 q = qint64(net->partner) - 1;
            if (classAt(values, g) == 'D' && classAt(values, q) == 'N')
                values[q] = QLatin1Char('B');
            if (classAt(values, g) == 'U' && classAt(values, q) == 'N')
                values[q] = QLatin1Char('C');
            if (classAt(values, q) == 'D' && classAt(values, g) == 'N')
                values[g] = QLatin1Char('B');
            if (classAt(values, q) == 'U' && classAt(values, g) == 'N')
                values[g] = QLatin1Char('C');
        }

        // Splitting: every N becomes C here and B in one copy.
        QString copy;
        bool copied = false;
        for (qsizetype i = 0; i < w && i < values.size(); ++i) {
            if (values.at(i) != QLatin1Char('N'))
                continue;
            if (!copied) {
                copy = values;
                copied = true;
            }
            values[i] = QLatin1Char('C');
            copy[i] = QLatin1Char('B');
            if (i < nets.size() && nets.at(i)->partner > 0) {
                const qint64 p = qint64(nets.at(i)->partner) - 1;
                if (p < values.size()) {
                    values[p] = QLatin1Char('B');
                    copy[p] = QLatin1Char('C');
                }
            }
        }
        present.insert(statement);
        if (!copied || present.containsEquivalent(copy))
            continue;
        SlfStatement *added = new SlfStatement(new SlfVector(statement->vector->number, statement->vector->id, copy));
        added->comment = statement->comment;
        added->flags = SlfStatement::Vector | SlfStatement::Expanded;
        result.append(added);
    }
    // The same statements (and the new ones) stay: nothing is destroyed by the replacement.
    statements.swap(result);
}

qint32 QVTssiData::numberVectors()
{
    qint32 n = 0;
    for (SlfStatement *statement : std::as_const(statements)) {
        if (!isVectorStatement(statement))
            continue;
        if (statement->flags & SlfStatement::Duplicate) {
            statement->vector->number = 0;
            statement->vector->id = 0;
        } else {
            ++n;
            statement->vector->number = n;
            statement->vector->id = n;
        }
    }
    return n;
}

void QVTssiData::markDuplicateVectors()
{
    // A vector is a duplicate when an earlier vector with the same value classes was not itself
    // a duplicate when its turn came.
    ClassIndex kept;
    for (SlfStatement *statement : std::as_const(statements)) {
        if (!isVectorStatement(statement) || (statement->flags & SlfStatement::Excluded))
            continue;
        if (!(statement->flags & SlfStatement::Duplicate) && kept.containsEquivalent(statement->vector->values)) {
            statement->flags |= SlfStatement::Duplicate;
            continue;
        }
        if (!(statement->flags & SlfStatement::Duplicate) && !statement->vector->values.isEmpty())
            kept.insert(statement);
    }
}
