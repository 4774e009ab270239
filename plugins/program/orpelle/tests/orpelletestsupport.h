// What the STAPL program plug-in's tests share: the plug-in orpelle in the host stand-in with the
// programmer instruments and board of the PLD run tests, and the STAPL application "S1" that
// programs U1 and U2 of B1 and a third device U3 from "sub/prog.stp". Its scripted actions, in this
// order: "verify" (U1 only), "program" (every device) and "erase" (U3 only); their procedure
// options carry the kind bits (1 optional, 2 recommended) and the filing bits (8 included, 16
// excluded). fakeexec stands for the player and notes what it was given.
#pragma once

#include <pldexectestsupport.h>

#include <istorn/qvpldprogram.h>

namespace orpelle {

using namespace pldexectest;

class StaplTest : public PldRunTest {
protected:
    StaplTest() : PldRunTest("orpelle") {}

    void SetUp() override
    {
        PldRunTest::SetUp();
        loadWith(staplApplication(QStringLiteral("S1")));
    }
    // A STAPL application (test configuration and record id); extra goes into the record.
    static QByteArray staplApplication(const QString& id, const QByteArray& extra = QByteArray())
    {
        const QByteArray x = id.toHtmlEscaped().toUtf8();
        return "<TestConfiguration id=\"" + x + "\"><Application><Record class=\"QVProgramStapl\" id=\"" + x +
               "\" cfg=\"" + x + "\">" + extra +
               "<Pld><Element board=\"B1\" device=\"U1\" type=\"m1\"/><Element board=\"B1\" device=\"U2\" type=\"m2\"/>"
               "<Element board=\"B1\" device=\"U3\" type=\"m3\"/></Pld>"
               "<Actions>"
               "<Action name=\"verify\" devices=\"B1:U1\"><Option name=\"do_checksum\" flags=\"17\"/></Action>"
               "<Action name=\"program\">"
               "<Option name=\"do_blank_check\" flags=\"17\"/><Option name=\"do_verify\" flags=\"9\"/>"
               "<Option name=\"do_erase\" flags=\"10\"/><Option name=\"do_secure\" flags=\"18\"/>"
               "<Option name=\"do_keep\" flags=\"16\"/><Option name=\"do_always\" flags=\"4\"/></Action>"
               "<Action name=\"erase\" devices=\"B1:U3\"><Option name=\"do_blank_check\" flags=\"9\"/></Action>"
               "</Actions><Stapl in=\"sub/prog.stp\"/></Record></Application></TestConfiguration>";
    }
    QVProgramStapl* stapl(const QString& id = QStringLiteral("S1")) const
    {
        return dynamic_cast<QVProgramStapl*>(host->record(id));
    }
};

} // namespace orpelle
