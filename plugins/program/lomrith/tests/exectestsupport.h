// What the IEEE 1532 program plug-in's run tests share: the PLD run fixture (fakeexec as the
// programmer, its record and script, the jobs handed to the host) over a project with a
// "PldProgrammer" instrument whose executables are fakeexec ("-h -v2 -x -x" its default options),
// one board of IEEE 1532 parts of two families and a plain part, and the application "Isc" that
// programs them.
#pragma once

#include "lomrithtestsupport.h"

#include <pldexectestsupport.h>

namespace lomrith {

using namespace pldexectest;

// The actions of the second family: erase() of its own (an optional blank check), and program()
// with the recommended erase and the optional verify of the first family.
inline QByteArray altDescription()
{
    QByteArray text = readFile(QStringLiteral(QV_ISC_DATA_DIR "/isccpld.bsd"));
    text.replace("ISC_CPLD8", "ISC_ALT8");
    const int from = text.indexOf("  attribute ISC_ACTION");
    const int to = text.indexOf("  attribute ISC_ILLEGAL_EXIT");
    return text.left(from) +
           "  attribute ISC_ACTION of ISC_ALT8 : entity is\n"
           "    \"erase = (proc_enable, proc_erase, proc_blank_check optional, proc_disable), \" &\n"
           "    \"program = (proc_enable, proc_erase recommended, proc_program(array), \" &\n"
           "      \"proc_verify(array) optional, proc_disable)\";\n" +
           text.mid(to);
}

class ExecTest : public PldRunTest {
protected:
    ExecTest() : PldRunTest("lomrith") {}
    void SetUp() override
    {
        PldRunTest::SetUp();
        copyDescriptions(projectPath);
        ASSERT_TRUE(writeFile(projectPath + QStringLiteral("/iscalt.bsd"), altDescription()));
        loadWith(iscApplication(QStringLiteral("Isc")));
    }
    // The project: the instruments, board B1 (U1 and U2 isccpld, U3 plain, U4 iscalt) and body. It
    // stands in for the PLD fixture's project, whose instruments lack the IEEE 1532 key "ExecIsp".
    void loadWith(const QByteArray& body)
    {
        loadProject(QStringLiteral("1.0.0.0.0"),
                    "<Instrument name=\"Pld1\" kinds=\"PldProgrammer\" address=\"usb:1\" features=\"8\">"
                    "<Executable key=\"ExecIsp\" path=\"${FAKEEXEC}\" options=\"-h -v2 -x -x\"/>"
                    "<Executable key=\"ExecIce\" path=\"${FAKEEXEC}\"/></Instrument>"
                    "<Instrument name=\"Tester1\" kinds=\"Tester\" address=\"t:1\">"
                    "<Executable key=\"ExecTst\" path=\"${FAKEEXEC}\"/></Instrument>"
                    "<PreferredInstrument name=\"Pld1\"/>"
                    "<Board id=\"B1\"><Part name=\"U1\" model=\"isccpld\"/><Part name=\"U2\" model=\"isccpld\"/>"
                    "<Part name=\"U3\" model=\"plain\"/><Part name=\"U4\" model=\"iscalt\"/></Board>" +
                        body);
    }
    // An IEEE 1532 program application (test configuration and record id) choosing U1 to U4 of B1;
    // extra goes into the record.
    QByteArray iscApplication(const QString& id, const QByteArray& extra = QByteArray()) const
    {
        const QByteArray x = id.toHtmlEscaped().toUtf8();
        QByteArray xml = "<TestConfiguration id=\"" + x + "\"><Application><Record class=\"QVPldProgramIsc\" id=\"" + x +
                         "\" cfg=\"" + x + "\">" + extra + "<Pld>";
        for (const char* part : {"U1:isccpld", "U2:isccpld", "U3:plain", "U4:iscalt"}) {
            const QList<QByteArray> p = QByteArray(part).split(':');
            xml += "<Element board=\"B1\" device=\"" + p[0] + "\" type=\"" + p[1] + "\" bsdl=\"" + projectPath.toUtf8() +
                   "/" + p[1] + ".bsd\"/>";
        }
        return xml + "</Pld></Record></Application></TestConfiguration>";
    }
};

} // namespace lomrith
