// What the execution tests of the flash runner share: the project with its flash programmers (all
// running fakeexec), an application folder with SENTHIK files of several classes, and the execution
// dialog made in the test over a record of the test (so that its widgets and fields can be reached).
#pragma once

#include "gandreltestsupport.h"

#include <appflashplayer.h>
#include <appflashplayerexecdlg.h>
#include <enginecontext.h>
#include <qvframework/qvplugincommon.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

// Compares two texts and shows them readably when they differ.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())

namespace gandrel {

inline QString fakeexecPath()
{
    return QStringLiteral(QV_BINARY_DIR "/bin/fakeexec");
}

class FlashExecTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host->setVariable(QStringLiteral("FAKEEXEC"), fakeexecPath());
        QFile f(QStringLiteral(QV_SOURCE_DIR "/data/flash_exec_project.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(host->loadProjectText(f.readAll(), projectPath)) << host->lastError().toStdString();
        installHook();
        void* p = nullptr;
        ASSERT_EQ(host->service(QStringLiteral("QViInstrument"), &p), 0);
        instrument = static_cast<QViInstrument*>(p);
    }
    void TearDown() override
    {
        dialog.reset();
        if (instrument)
            instrument->release();
        instrument = nullptr;
        if (configuration)
            configuration->release();
        configuration = nullptr;
        HostTest::TearDown();
    }

    // The folder "Flash" with the GEN file, a CON file and SENTHIK files of the classes ERASE (1),
    // PROGRAM (2), VERIFY (5), READ (7) and USER (29).
    QString writeFlashFolder()
    {
        return flashFolder(QStringLiteral("Flash"),
                           {{"erase.senthik", senthikText(nullptr, "Erase", "ERASE", nullptr, nullptr)},
                            {"prog.senthik", senthikText(nullptr, "Program", "PROGRAM", "0x0-0xFFFF", "Programs it")},
                            {"verify.senthik", senthikText(nullptr, "Verify", "VERIFY", nullptr, nullptr)},
                            {"read.senthik", senthikText(nullptr, "Read", "READ", nullptr, nullptr)},
                            {"user.senthik", senthikText(nullptr, "User", "USER", nullptr, nullptr)},
                            {"Flash.con", "CON\n"}});
    }
    // The application "Flash" of the test (its record is this test's class) in its configuration.
    AppFlashPlayer* makeRecord()
    {
        const QString folder = writeFlashFolder();
        EXPECT_TRUE(host->createTestConfiguration(QStringLiteral("Flash")));
        QVService<QViDatabase> db;
        EXPECT_EQ(db->testConfiguration(QStringLiteral("Flash"), &configuration), 0);
        auto* record = new AppFlashPlayer(QStringLiteral("Flash"), nullptr);
        record->senthikPath = folder;
        record->genFile = folder + QStringLiteral("/Flash.gen");
        record->scanSenthikFiles();
        record->createSenthikFileList();
        EXPECT_TRUE(configuration->addApplication(record, 0));
        return record;
    }
    // The dialog over the record as the run fills it; the instrument chosen by name first.
    AppFlashPlayerExecDlg& open(AppFlashPlayer* record, const QString& instrumentName, bool infrastructure = false,
                                QVSettingsMap* settings = nullptr)
    {
        if (!instrumentName.isEmpty() && record->execParamValue(QStringLiteral("InstrumentName")).isEmpty())
            record->setExecParamValue(QStringLiteral("InstrumentName"), instrumentText(instrumentName));
        dialog = std::make_unique<AppFlashPlayerExecDlg>(&choices, nullptr, nullptr, true, 0, instrument, record,
                                                         infrastructure, settings);
        dialog->setProjectPath(projectPath);
        dialog->setTestConfigId(QStringLiteral("Flash"));
        dialog->setWorkingDir(record->getFilePath());
        dialog->setApplicationId(QStringLiteral("Flash"));
        dialog->setApplicationName(QStringLiteral("Flash"));
        dialog->setSenthikFile(infrastructure ? QStringLiteral("infra") : QString());
        dialog->setGenFile(record->getGenFileName(AppFlashPlayer::Absolute));
        dialog->setConFile(record->usesConFile() ? record->getConFileName(AppFlashPlayer::Absolute) : QString());
        dialog->setApplicationDir(record->getApplicationFolder(true));
        refresh();
        return *dialog;
    }
    void refresh()
    {
        dialog->updateIOPinsPage();
        dialog->updateCommandLine();
        dialog->updateIOPinsPage();
    }
    QString instrumentText(const QString& name) const
    {
        for (const QString& t : instrument->instruments(QString()))
            if (t.startsWith(name + QStringLiteral(" [")))
                return t;
        return QString();
    }
    // Chooses a flash operation as the user does.
    void chooseOperation(const QString& text)
    {
        const int index = dialog->FlashOperation->findText(text);
        ASSERT_GE(index, 0) << text.toStdString() << " in " << items(dialog->FlashOperation).join('|').toStdString();
        dialog->FlashOperation->setCurrentIndex(index);
        dialog->OnFlashOperation();
    }
    void chooseFormat(const QString& text)
    {
        const int index = dialog->ImageFormat->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        dialog->ImageFormat->setCurrentIndex(index);
        dialog->OnImageFormat();
    }
    // Every execution setting of the record emptied.
    static void clearParams(QViApplication* record)
    {
        for (const QString& key : record->execParamKeys())
            record->setExecParamValue(key, QString());
    }
    static QStringList items(QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list.append(combo->itemText(i));
        return list;
    }

    QViInstrument* instrument = nullptr;
    QViTestConfiguration* configuration = nullptr;
    QVOperShowChoices choices;
    std::unique_ptr<AppFlashPlayerExecDlg> dialog;
};

} // namespace gandrel
