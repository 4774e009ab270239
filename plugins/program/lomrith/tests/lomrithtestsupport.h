// What the IEEE 1532 program plug-in tests share: the host stand-in with the plug-in lomrith and a
// project of two boards whose parts name the IEEE 1532 description of the fixtures ("isccpld": the
// description with ISC actions, "plain": one without), copied into the project folder.
#pragma once

#include <runnertestsupport.h>

#include <istorn/qvpldprogram.h>

namespace lomrith {

using runnertest::readFile;
using runnertest::writeFile;

// Boards B1 (U1 isccpld, U2 plain, and a part "B2" of type isccpld, named like the later board) and
// B2 (U5 and U3, isccpld).
inline const QByteArray kTwoBoards =
    "<Board id=\"B1\"><Part name=\"U1\" model=\"isccpld\"/><Part name=\"U2\" model=\"plain\"/>"
    "<Part name=\"B2\" model=\"isccpld\"/></Board>"
    "<Board id=\"B2\"><Part name=\"U5\" model=\"isccpld\"/><Part name=\"U3\" model=\"isccpld\"/></Board>";

// The descriptions as device types of the project in projectPath.
inline void copyDescriptions(const QString& projectPath)
{
    for (const char* name : {"isccpld", "plain"}) {
        const QString target = projectPath + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".bsd");
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_ISC_DATA_DIR "/") + QString::fromLatin1(name) + QStringLiteral(".bsd"),
                                target));
    }
}

class HostTest : public runnertest::RunnerHostTest {
protected:
    HostTest() : RunnerHostTest("lomrith") {}

    void copyDescriptions() { lomrith::copyDescriptions(projectPath); }
    // A project of the given version with the two boards and the given further content.
    void loadBoards(const QString& version, const QByteArray& more = QByteArray())
    {
        copyDescriptions();
        loadProject(version, kTwoBoards + more);
    }
    // An ISC application's <TestConfiguration> entry: chosen devices as (board, device, in, out).
    static QByteArray iscConfig(const QString& id, const QList<QStringList>& devices = {},
                                const QByteArray& extra = QByteArray())
    {
        QByteArray xml = "<TestConfiguration id=\"" + id.toUtf8() + "\"><Application><Record class=\"QVPldProgramIsc\" id=\"" +
                         id.toUtf8() + "\" cfg=\"" + id.toUtf8() + "\">" + extra + "<Pld>";
        for (const QStringList& d : devices)
            xml += "<Element board=\"" + d.value(0).toUtf8() + "\" device=\"" + d.value(1).toUtf8() +
                   "\" type=\"isccpld\" in=\"" + d.value(2).toUtf8() + "\" out=\"" + d.value(3).toUtf8() + "\"/>";
        xml += "</Pld></Record></Application></TestConfiguration>";
        return xml;
    }
    QVPldProgramIsc* iscRecord(const QString& id)
    {
        installHook();
        QVService<QViDatabase> db;
        QVHeld<QViApplication> app;
        if (!db || db->application(id, 0, app.out()) != 0)
            return nullptr;
        return dynamic_cast<QVPldProgramIsc*>(app.get());
    }
};

} // namespace lomrith
