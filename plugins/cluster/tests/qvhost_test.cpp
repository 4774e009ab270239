// The four plug-ins loaded together by the host program: registration, creation from keys, and the
// project saved with each plug-in's own section.
#include "clustertestsupport.h"

#include <QProcess>

using namespace cluster;

TEST_F(ClusterTest, TheHostProgramLoadsAllFourAndSavesACreatedApplicationInTheModulesSection)
{
    QFile fixture(QStringLiteral(QV_SOURCE_DIR "/data/cluster_project.xml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QDir().mkpath(projectPath);
    const QString project = projectPath + QStringLiteral("/project.xml");
    {
        QFile out(project);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(fixture.readAll().replace("@VERSION@", "2.0.0.0.0"));
    }
    const QString saved = projectPath + QStringLiteral("/saved.xml");
    QProcess qvhost;
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--register", "--create",
                  "dessup:Logic", "--key", "TestCount=2", "--key", "Board0=B1", "--key", "Device0=U2", "--key",
                  "TestId0=t0", "--key", "Board1=B1", "--key", "Device1=U2", "--key", "TestId1=t1", "--key",
                  "Generate=yes", "--save", saved, "--quiet"});
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    const QByteArray output = qvhost.readAllStandardOutput() + qvhost.readAllStandardError();
    ASSERT_EQ(qvhost.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("created application 'Logic'")) << output.constData();

    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(file.readAll()));
    QStringList modules;
    QDomElement dessup;
    for (QDomElement m = doc.documentElement().firstChildElement(QStringLiteral("Module")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("Module"))) {
        modules.append(m.attribute(QStringLiteral("name")));
        if (m.attribute(QStringLiteral("name")) == QLatin1String("dessup"))
            dessup = m;
    }
    for (const char* module : {"baltrim", "dessup", "feylor", "ravolt"})
        EXPECT_TRUE(modules.contains(QString::fromLatin1(module))) << module;
    const QDomElement app = dessup.firstChildElement(QStringLiteral("A"));
    ASSERT_FALSE(app.isNull());
    EXPECT_EQ(app.attribute(QStringLiteral("T")), QStringLiteral("Logic"));
    const QDomElement record = app.firstChildElement(QStringLiteral("Record"));
    EXPECT_EQ(record.attribute(QStringLiteral("class")), QStringLiteral("QVLogicTest"));
    const QDomElement element = record.firstChildElement(QStringLiteral("Memory")).firstChildElement(QStringLiteral("Element"));
    EXPECT_EQ(element.attribute(QStringLiteral("device")), QStringLiteral("U2"));
    EXPECT_EQ(element.attribute(QStringLiteral("model")), QStringLiteral("SN74ABT244"));
    EXPECT_EQ(element.elementsByTagName(QStringLiteral("Setting")).count(), 2);
}
