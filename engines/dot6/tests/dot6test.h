// Test support of the IEEE 1149.6 diagnosis module: a private folder per test with copies of the
// fixtures, an engine context that keeps every message, and file helpers.
#pragma once

#include <brennik/brennik.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace dot6test {

inline const QString kFixtures = QStringLiteral(QV_SOURCE_DIR "/../../../tests/data/dot6/");
inline const QString kGolden = QStringLiteral(QV_SOURCE_DIR "/golden/");

struct Message {
    int kind, level;
    std::string text;
    int channel;
    int number = 0;
    bool operator==(const Message &o) const
    {
        return kind == o.kind && level == o.level && text == o.text && channel == o.channel;
    }
};

inline void PrintTo(const Message &m, std::ostream *os)
{
    *os << "{" << m.kind << "," << m.level << ",\"" << m.text << "\"," << m.channel << "}";
}

class Dot6Test : public ::testing::Test
{
public:
    QTemporaryDir dir;
    EngineContext context{};
    std::vector<Message> messages;
    BrennikContextHolder holder{&context, {0, 0, 0}};
    MessageReporter reporter{&holder, 0, nullptr, {nullptr, nullptr, nullptr}};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        unsetenv("BST64");
        unsetenv("VOV32");
        context.messageCallback = [](void *user, const EngineMessage *m) {
            static_cast<Dot6Test *>(user)->messages.push_back(
                {m->kind, m->level, m->text ? m->text : "<null>", m->value, m->number});
            return 0;
        };
        context.messageUserData = this;
        context.verbosity = 2;
        restore();
    }

    // Fresh copies of the fixtures in the private folder.
    void restore() const
    {
        for (const char *name : {"dot6.senthik", "board.xref", "passed.err", "rxp_stuck0.err"}) {
            QFile::remove(path(name));
            ASSERT_TRUE(QFile::copy(kFixtures + name, path(name)));
        }
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    std::string spath(const QString &name) const { return path(name).toStdString(); }

    void write(const QString &name, const QByteArray &content) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    bool exists(const QString &name) const { return QFile::exists(path(name)); }

    // The fixture test file with other lines (replace "from" by "to").
    void variant(const QString &fixture, const QString &name, const QByteArray &from, const QByteArray &to) const
    {
        QFile file(kFixtures + fixture);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        ASSERT_TRUE(content.contains(from)) << from.constData();
        write(name, content.replace(from, to));
    }

    // An error file of the decoder's form with these error lines.
    void errFile(const QString &name, const std::vector<std::string> &lines, const char *test = "INTER_DOT6") const
    {
        QByteArray text = "! qvsuite result decoder\n! FLAGS \nSYNTAX_VERSION 1.3\nDESIGN  dot6board\nTEST    ";
        text += test;
        text += "    \n\nINPUT_FILES\nEND_INPUT_FILES\n\nERRORS " + QByteArray::number(qsizetype(lines.size())) + "\n";
        for (const std::string &line : lines)
            text += QByteArray::fromStdString(line) + "\n";
        text += "END_ERRORS\n";
        write(name, text);
    }

    std::vector<std::string> errors() const
    {
        std::vector<std::string> texts;
        for (const Message &m : messages)
            if (m.kind == 0)
                texts.push_back(m.text);
        return texts;
    }

    std::vector<std::string> channel(int value) const
    {
        std::vector<std::string> texts;
        for (const Message &m : messages)
            if (m.kind == 2)
                if (m.channel == value)
                    texts.push_back(m.text);
        return texts;
    }

    // The diagnosis object over the fixtures, with the given error file.
    void setUp(BrennikInterface &diag, const QString &err = QStringLiteral("rxp_stuck0.err")) const
    {
        diag.setSenthikFileName(path("dot6.senthik"));
        diag.setErrFileName(path(err));
        diag.setXRefFileName(path("board.xref"));
    }
};

// Lines of a text, split at line feeds (the last, empty piece after a final line feed dropped).
inline std::vector<std::string> lines(const QByteArray &text)
{
    std::vector<std::string> out;
    for (const QByteArray &line : text.split('\n'))
        out.push_back(line.toStdString());
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

} // namespace dot6test
