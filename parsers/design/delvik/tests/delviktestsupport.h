// Helpers of the delvik tests: files written on the fly, owned parser objects, message lists.
#ifndef DELVIK_TESTS_DELVIKTESTSUPPORT_H
#define DELVIK_TESTS_DELVIKTESTSUPPORT_H

#include "delvik/delvik.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of QString, outside any namespace of the tests.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// An empty list prints as [], two texts as ["a", "b"].
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list.at(i).toStdString() << '"';
    *os << ']';
}

// Parsers are given back through destroy(), not delete. Taking the base class pointer lets one
// deleter serve every parser kind.
struct DestroyParser
{
    void operator()(QViAuxParser *parser) const
    {
        if (parser)
            parser->destroy();
    }
};

template <class Parser>
using Owned = std::unique_ptr<Parser, DestroyParser>;

inline Owned<QViNifParser> newNif() { return Owned<QViNifParser>(CreateQVNifParser()); }
inline Owned<QViDifParser> newDif() { return Owned<QViDifParser>(CreateQVDifParser()); }
inline Owned<QViBilParser> newBil() { return Owned<QViBilParser>(CreateQVBilParser()); }
inline Owned<QViMifParser> newMif() { return Owned<QViMifParser>(CreateQVMifParser()); }

// The list holds its own strings, so it can still be compared after the parser is destroyed, as
// the clone test does.
template <class Parser>
QStringList messagesOf(const Parser &parser)
{
    return QStringList(parser.messagesBegin(), parser.messagesEnd());
}

// The records of a list, walked from its begin node to its end node.
template <class Node>
auto walk(Node begin, Node end)
{
    // For lists of pointers only the pointers are collected. The records stay with the parser and
    // are gone once it is destroyed.
    std::vector<decltype(begin.item())> records;
    for (Node node = begin; node != end; node = node.next())
        records.push_back(node.item());
    return records;
}

// Every test writes its input files into a folder of its own.
class DelvikFiles : public ::testing::Test
{
protected:
    // A second call with the same name overwrites the file. The file is closed on return, so the
    // content is on disk before a parser opens the path.
    QString write(const QByteArray &content, const QString &name = QStringLiteral("input.txt"))
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    // Removes the folder and its files when the fixture of the test is destroyed.
    QTemporaryDir m_dir;
};

#endif // DELVIK_TESTS_DELVIKTESTSUPPORT_H
