// Shared helpers of the FOLVANE parser tests: a parser that is destroyed through its interface,
// a scratch folder and file helpers.
#pragma once

#include "folvane/qvifolvaneparser.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <ostream>

// Gives the tests a parser with automatic cleanup and a scratch folder for each test. makeParser
// wraps the created object so that it ends through destroy, and LineCommand does the same for a
// single command through deleteCommand. The fixture sets up both and adds helpers that write a
// file, read it back or list the parsed commands.
struct ParserDeleter
{
    void operator()(QViFolvaneParser *parser) const
    {
        if (parser)
            parser->destroy();
    }
};
using ParserPtr = std::unique_ptr<QViFolvaneParser, ParserDeleter>;

inline ParserPtr makeParser()
{
    return ParserPtr(CreateQVFolvaneParser());
}

// A command from parseLine, handed back through its parser.
struct LineCommand
{
    QViFolvaneParser *parser = nullptr;
    QViFolvaneCommand *command = nullptr;
    LineCommand(QViFolvaneParser *p, const QString &line) : parser(p), command(p->parseLine(line)) {}
    // The parser must still exist here, so declare a LineCommand after the parser it uses.
    ~LineCommand() { parser->deleteCommand(command); }
    LineCommand(const LineCommand &) = delete;
    LineCommand &operator=(const LineCommand &) = delete;
    QViFolvaneCommand *operator->() const { return command; }
};

// GoogleTest calls this to print a QString in failure messages. It shows null and empty
// differently, which a plain conversion would not.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << (text.isNull() ? "<null>" : '"' + text.toStdString() + '"');
}

class FolvaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        parser = makeParser();
        ASSERT_NE(parser, nullptr);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        const QString file = path(name);
        QFile out(file);
        // EXPECT and not ASSERT, because GoogleTest allows ASSERT only in functions that return
        // void.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return file;
    }

    static QByteArray readFile(const QString &file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return QByteArray("<unreadable>");
        return in.readAll();
    }

    static QString fixture(const char *name) { return QStringLiteral(QV_SOURCE_DIR "/data/") + QLatin1String(name); }

    // The commands of the parser's list, walked from the first.
    QList<QViFolvaneCommand *> commands() const
    {
        // The walk moves the parser's current position, so currentCommand has changed afterwards.
        QList<QViFolvaneCommand *> list;
        for (QViFolvaneCommand *c = parser->firstCommand(); c; c = parser->nextCommand())
            list.append(c);
        return list;
    }

    // Declared before the parser, so the parser is destroyed first, while the folder still exists.
    QTemporaryDir dir;
    ParserPtr parser;
};
