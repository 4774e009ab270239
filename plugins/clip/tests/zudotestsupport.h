// The vector debugger's plug-in object in the host stand-in: a project with two boards and two
// applications (tests/data/zudo_project.xml) loaded by the host, the plug-in object made in process
// and handed the project's own module element, as the host would hand it over.
#pragma once

#include "appactivetest.h"
#include "appactivetestpi.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace zudo {

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ZudoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        root = work.path();
        for (const char* name : {"zudo_project.xml", "zudo_window_project.xml", "a1.vdf"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/data/") + QLatin1String(name),
                                    root + QLatin1Char('/') + QLatin1String(name)));
        host = std::make_unique<QVHost>();
        __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc);
    }
    void TearDown() override
    {
        pi.reset();
        if (host) {
            host->clearProject();
            EXPECT_EQ(host->outstandingReferences(), 0);
        }
        __QViInstallCreateHook__(nullptr, nullptr);
        host.reset();
        EXPECT_EQ(QVApplication::liveRecords(), 0);
    }
    // The project and the plug-in with its applications (the module element of the project).
    void open(bool registerTypes = true, const char* project = "zudo_project.xml")
    {
        const QString file = root + QLatin1Char('/') + QLatin1String(project);
        ASSERT_TRUE(host->loadProject(file)) << host->lastError().toStdString();
        pi = std::make_unique<AppActiveTestPI>();
        if (registerTypes)
            pi->registerTypes();
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(readFile(file)));
        QDomElement module = doc.documentElement().firstChildElement(QStringLiteral("Module"));
        ASSERT_TRUE(pi->load(module));
        host->clearCalls();
    }
    AppActiveTest* record(const QString& id) const { return dynamic_cast<AppActiveTest*>(host->record(id)); }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir work;
    QString root;
    QVScriptedPrompter prompter;
    std::unique_ptr<QVHost> host;
    std::unique_ptr<AppActiveTestPI> pi;
};

// Items of a label list, written briefly.
inline QVLabelItem header(const QString& label)
{
    QVLabelItem item;
    item.labelName = label;
    return item;
}
inline QVLabelItem net(const QString& label, const QString& board, const QString& netName,
                       const QString& part = QString())
{
    QVLabelItem item;
    item.labelName = label;
    item.boardName = board;
    item.netName = netName;
    item.partName = part;
    return item;
}
inline QVLabelItem pin(const QString& label, const QString& board, const QString& part, const QString& number)
{
    QVLabelItem item = net(label, board, part + QLatin1Char('.') + number, part);
    item.pinNumber = number;
    item.terminal = true;
    return item;
}
inline QVVectorItem cell(int row, int col, const QString& label, const QString& data)
{
    QVVectorItem item;
    item.vectorNumber = QString::number(row);
    item.labelName = label;
    item.vectorData = data;
    item.row = row;
    item.col = col;
    return item;
}

} // namespace zudo
