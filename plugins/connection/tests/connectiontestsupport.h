// What the interconnect plug-in's tests share: the cluster tests' host support with the
// interconnect plug-in and its project fixture (tester instruments running fakeexec, one
// application "Inter1").
#pragma once

#include "execsupport.h"

#include <istorn/qvconnection.h>

#include <QProcess>

namespace connection {

using namespace cluster;

// The class name here, and the id "Inter1" in the entry below, are the strings fixtureTextFor
// searches for. This variant therefore runs on the fixture text as stored, while the others need
// the substitution first.
inline const Variant kInter{"pastrin", "QVInterconnectTest", "AppInterPI", "Interconnect Test",
                            "Application Interconnect Plugin", false};
// Built from kInter, so it has to stay below it in the header; the same holds for each pair that
// follows.
inline const ExecVariant kExecInter{kInter, "Inter1", "AppInterExecDlg", "appinterexecform",
                                    "Execute Interconnect Application: testapp1", "Interconnect Test",
                                    "Application Interconnect Plugin", false};

inline const Variant kBoard{"torbel", "QVConnectionTest", "AppBoard2BoardPI", "Board-to-Board Interconnect Test",
                            "Application Board to Board Test Plugin", false};
inline const ExecVariant kExecBoard{kBoard, "B2B1", "AppBoard2BoardExecDlg", "appBoard2Boardexecform",
                                    "Execute Board to Board Application: testapp1", "Board-to-Board Interconnect Test",
                                    "Application Board to Board Test Plugin", false};

// Reads the file from the source tree on each call and puts the version in place of every
// @VERSION@ mark. If the file can't be opened the result is empty, so the problem shows up when
// the project is loaded, not here.
inline QByteArray fixtureText(const QString& version = QStringLiteral("2.0.0.0.0"))
{
    QFile f(QStringLiteral(QV_SOURCE_DIR "/data/connection_project.xml"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().replace("@VERSION@", version.toUtf8());
}

inline const Variant kPullUpDown{"velkor", "QVPullUpDownTest", "AppPullUpDownPI", "Pull-Up-Down Interconnect Test",
                                 "Application PullUpDownTest Plugin", false};
inline const ExecVariant kExecPullUpDown{kPullUpDown, "Pud1", "AppPullUpDownExecDlg", "appPullUpDownexecform",
                                         "Execute Pull Up Down Application: testapp1", "Pull-Up-Down Interconnect Test",
                                         "Application PullUpDownTest Plugin", false};

inline const Variant kDot6{"wistram", "QVDot6Test", "Wistram", "Dot 6 Test", "Application Dot 6 Plugin", false};
inline const ExecVariant kExecDot6{kDot6, "Dot61", "WistramExecutorDialog", "WistramExecutorForm",
                                   "Execute Dot 6 Application: testapp1", "Dot 6 Test", "Application Dot 6 Plugin", false};

// The fixture with its one application made a record of another class under another id.
inline QByteArray fixtureTextFor(const ExecVariant& e, const QString& version = QStringLiteral("2.0.0.0.0"))
{
    // The class name is replaced wherever it occurs, but the id only as a whole quoted value. For
    // kExecDot6, "Inter1" in quotes becomes "Dot61", while a longer value that merely contains
    // Inter1 is left alone.
    return fixtureText(version)
        .replace("QVInterconnectTest", e.v.recordClass)
        .replace("\"Inter1\"", QByteArray("\"") + e.applicationId + "\"");
}

// Base for tests on the fixture project. A subclass for another variant overrides execProjectText,
// as the Dot 6 tests do, and keeps the remaining helpers.
class InterTest : public ExecuteTest {
protected:
    QByteArray execProjectText() override { return fixtureText(m_version); }
    // The fixture project and the plug-in, registered; the instrument service is held.
    void loadInter(const QString& version = QStringLiteral("2.0.0.0.0"))
    {
        // Must be set before loadExec, because execProjectText builds the text from this member.
        m_version = version;
        loadExec(kExecInter);
    }
    // Null when the record with this id is of another class, so check the result before using it.
    QVInterconnectTest* inter(const char* id) { return dynamic_cast<QVInterconnectTest*>(recordOf(QString::fromLatin1(id))); }

    // The project text written into the project folder; its path, or empty.
    QString writeProject(const QByteArray& text)
    {
        // The folder may not exist yet. If it can't be made, the open below fails and the caller
        // gets the empty path.
        QDir().mkpath(projectPath);
        const QString project = projectPath + QStringLiteral("/project.xml");
        QFile out(project);
        // A short write counts as a failure too. Opening for writing truncates, so a second call
        // replaces the earlier project.
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            return QString();
        return project;
    }
    // The host program on the project with the plug-ins and fakeexec; its output.
    QByteArray runHostProgram(const QString& project, const QStringList& args)
    {
        // Starts from the test's own environment and adds only the path of fakeexec, so library
        // paths and display settings still reach the child.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKEEXEC"), fakeexecPath());
        QProcess qvhost;
        qvhost.setProcessEnvironment(env);
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                     QStringList{"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project} + args);
        EXPECT_TRUE(qvhost.waitForFinished(60000));
        // Standard error is appended after standard output, so the order of lines between the two
        // streams is lost.
        const QByteArray output = qvhost.readAllStandardOutput() + qvhost.readAllStandardError();
        EXPECT_EQ(qvhost.exitCode(), 0) << output.constData();
        return output;
    }

private:
    // Starts with the same default as loadInter, for fixtures that call loadExecApp directly and
    // never pass a version.
    QString m_version = QStringLiteral("2.0.0.0.0");
};

} // namespace connection
