// What the interconnect plug-in's tests share: the cluster tests' host support with the
// interconnect plug-in and its project fixture (tester instruments running fakeexec, one
// application "Inter1").
#pragma once

#include "execsupport.h"

#include <istorn/qvconnection.h>

namespace connection {

using namespace cluster;

inline const Variant kInter{"pastrin", "QVInterconnectTest", "AppInterPI", "Interconnect Test",
                            "Application Interconnect Plugin", false};
inline const ExecVariant kExecInter{kInter, "Inter1", "AppInterExecDlg", "appinterexecform",
                                    "Execute Interconnect Application: testapp1", "Interconnect Test",
                                    "Application Interconnect Plugin", false};

inline QByteArray fixtureText(const QString& version = QStringLiteral("2.0.0.0.0"))
{
    QFile f(QStringLiteral(QV_SOURCE_DIR "/data/connection_project.xml"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().replace("@VERSION@", version.toUtf8());
}

class InterTest : public ExecuteTest {
protected:
    QByteArray execProjectText() override { return fixtureText(m_version); }
    // The fixture project and the plug-in, registered; the instrument service is held.
    void loadInter(const QString& version = QStringLiteral("2.0.0.0.0"))
    {
        m_version = version;
        loadExec(kExecInter);
    }
    QVInterconnectTest* inter(const char* id) { return dynamic_cast<QVInterconnectTest*>(recordOf(QString::fromLatin1(id))); }

private:
    QString m_version = QStringLiteral("2.0.0.0.0");
};

} // namespace connection
