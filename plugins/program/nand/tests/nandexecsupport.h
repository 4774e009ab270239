// What the tests of the NAND execution dialog and its runs share: the project with flash programmers
// whose executables are fakeexec, the NAND application Nand1, and askarn's handler fixtures.
#pragma once

#include "nandtestsupport.h"

#include "execsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace nand {

inline const cluster::ExecVariant kExecNand{kNand, "Nand1", "AppNANDFlashProgramExecDlg", "appNANDFlashProgramexecform",
                                            "Execute NAND Flash Program Application: NANDFlashApp_1",
                                            "NAND Flash Program", "Kestrevane Plugin", false, true};

inline QString askarnFixture(const char* name)
{
    return QStringLiteral(QV_SOURCE_DIR "/../../../../outside/askarn/data/%1").arg(QLatin1String(name));
}

// The NAND project loaded with the plug-in; askarn serves the three fixture handlers.
template <class Base>
class NandExecFixture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        qputenv("ASKARN_HANDLERS", askarnFixture("handlers.txt").toLocal8Bit());
        askarnLog = this->work.filePath(QStringLiteral("askarn.log"));
        qputenv("ASKARN_LOG", askarnLog.toLocal8Bit());
    }
    void TearDown() override
    {
        qunsetenv("ASKARN_HANDLERS");
        qunsetenv("ASKARN_LOG");
        Base::TearDown();
    }
    QByteArray execProjectText() override
    {
        QFile f(QStringLiteral(QV_SOURCE_DIR "/data/nand_exec_project.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QVApplication* nand() { return this->recordOf(QStringLiteral("Nand1")); }
    void setParams(const QVSettingsMap& params)
    {
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            nand()->setExecParamValue(it.key(), it.value());
    }
    QStringList askarnCalls() const
    {
        QFile f(askarnLog);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString askarnLog;
};

} // namespace nand
