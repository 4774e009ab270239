// What the 1532 runner tests share: the host stand-in with the plug-in hobrix (or the record alone)
// and copies of the IEEE 1532 fixtures (a ZOLVANE file whose parts U1 and U2 read u1.isc and u2.isc
// and write u1_read.isc) in a private folder.
#pragma once

#include <runnertestsupport.h>

#include <QFileInfo>

namespace hobrix {

using runnertest::readFile;
using runnertest::writeFile;

class HostTest : public runnertest::RunnerHostTest {
protected:
    HostTest() : RunnerHostTest("hobrix") {}

    // The fixtures copied into folder (created); with a GEN file "board.gen" holding text when gen is
    // not null. The folder.
    QString zuvFolder(const QString& folder, const char* gen = "GEN\n")
    {
        QDir().mkpath(folder);
        for (const char* name : {"board.zuv", "isccpld.bsd", "plain.bsd", "u1.isc", "u2.isc"}) {
            const QString target = folder + QLatin1Char('/') + QString::fromLatin1(name);
            QFile::remove(target);
            EXPECT_TRUE(QFile::copy(QStringLiteral(QV_ISC_DATA_DIR "/") + QString::fromLatin1(name), target)) << name;
        }
        if (gen) {
            EXPECT_TRUE(writeFile(folder + QStringLiteral("/board.gen"), gen));
        }
        return folder;
    }
    // Creates an application through the plug-in from an absolute ZUV path; the chosen id.
    QString create(const QString& base, const QString& zuv, bool useCon = false)
    {
        auto creator = held<QViAppCreate>("QViAppCreate");
        QString id;
        EXPECT_TRUE(creator->createApplication(base, QString(),
                                               {{QStringLiteral("ZuvFileName"), zuv},
                                                {QStringLiteral("GenFileName"), QStringLiteral("board.gen")},
                                                {QStringLiteral("UseConFile"), useCon ? "yes" : "no"}},
                                               &id));
        return id;
    }
    // Lines written to the host's "Output" log page.
    QStringList output() const { return host->logPage(QStringLiteral("Output")); }
};

} // namespace hobrix
