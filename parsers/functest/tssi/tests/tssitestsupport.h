// Helpers of the lanthor tests: the library loaded by name, owned data objects, files written on
// the fly and the object's lists as plain values.
#ifndef TSSI_TESTS_TSSITESTSUPPORT_H
#define TSSI_TESTS_TSSITESTSUPPORT_H

#include <tssi/qvitssidata.h>

#include <qvplatform/library.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace, where QString lives. Inside another namespace a failed comparison would no longer
// print the text as UTF-8.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[';
    // The separator is written before every entry but the first, so two entries print as ["a",
    // "b"] and an empty list as [].
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list.at(i).toStdString() << '"';
    *os << ']';
}

// CreateQVTssiData of liblanthor.so, loaded by name as the host loads it.
inline CreateQVTssiDataFunction createFunction()
{
    // A function-local static runs the lambda once. A failed load therefore reports its failure in
    // the first test that asks, and later calls just return the pointer that attempt gave.
    static CreateQVTssiDataFunction function = [] {
        // This comes before the load, and the last argument 1 replaces a value already set in the
        // environment.
        setenv("BST64", (std::string(QV_BINARY_DIR) + "/lib").c_str(), 1);
        // Static, so that the library object outlives the lambda and the resolved pointer stays
        // usable for the whole run.
        static qvp::Library library;
        if (!library.load("lanthor"))
            ADD_FAILURE() << library.errorText();
        return library.resolveFunction<CreateQVTssiDataFunction>("CreateQVTssiData");
    }();
    return function;
}

// Deleter of OwnedData: an object goes back through its own destroy(), not through a delete in the
// test program.
struct DestroyData
{
    void operator()(QViTssiData *data) const
    {
        if (data)
            data->destroy();
    }
};
using OwnedData = std::unique_ptr<QViTssiData, DestroyData>;

inline OwnedData newData(QVApplication *application = nullptr)
{
    // An unresolved function gives an empty OwnedData instead of a call through a null pointer.
    CreateQVTssiDataFunction create = createFunction();
    return OwnedData(create ? create(application) : nullptr);
}

inline QStringList messagesOf(const QViTssiData &data)
{
    return QStringList(data.messagesBegin(), data.messagesEnd());
}

// Each net as "board|name|index|partner|flags".
inline QStringList netsOf(const QViTssiData &data)
{
    QStringList nets;
    for (auto it = data.netsBegin(); it != data.netsEnd(); ++it) {
        const SdfNet *net = *it;
        // Board and name go in with one arg call, so a "%2" inside the board is not replaced by
        // the name.
        nets.append(QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(net->board, net->name)
                        .arg(net->index)
                        .arg(net->partner)
                        .arg(net->flags));
    }
    return nets;
}

// Each statement: "V<number>:<id>:<values>/<flags hex>", "W<time><unit>", "L<count>/<flags hex>",
// "E" or "C".
inline QStringList statementsOf(const QViTssiData &data)
{
    QStringList out;
    for (auto it = data.statementsBegin(); it != data.statementsEnd(); ++it) {
        const SlfStatement *s = *it;
        // The first matching flag decides, and the vector pointer is read only under Vector. Flags
        // print in hex without padding: 0x4001 gives "/4001".
        if (s->flags & SlfStatement::Vector)
            out.append(QStringLiteral("V%1:%2:%3/%4")
                           .arg(s->vector->number)
                           .arg(s->vector->id)
                           .arg(s->vector->values)
                           .arg(s->flags, 0, 16));
        else if (s->flags & SlfStatement::Wait)
            out.append(QStringLiteral("W%1%2").arg(s->waitTime).arg(data.waitUnitName(s->waitUnit)));
        else if (s->flags & SlfStatement::Loop)
            out.append(QStringLiteral("L%1/%2").arg(s->loopCount).arg(s->flags, 0, 16));
        else if (s->flags & SlfStatement::EndLoop)
            out.append(QStringLiteral("E"));
        else
            out.append(QStringLiteral("C"));
    }
    return out;
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too. The failure is not fatal, so the path is returned
    // either way.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

#endif // TSSI_TESTS_TSSITESTSUPPORT_H
