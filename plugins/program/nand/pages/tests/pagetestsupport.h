// What the page tests share: a small plug-in object of their own (the wizard run state and what
// the pages asked of it), a project whose offers a test sets itself, and a fixture with the host
// stand-in loaded from tests/data/elements_project.xml and a scripted prompter.
#pragma once

#include <qvwizardpageowner.h>

#include <istorn/qvrecords.h>
#include <lisvard/qvapplication.h>
#include <qvframework/qvappwizardpage.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The wizard run state of a plug-in object, and what the pages asked of it.
class TestOwner : public QVWizardPageOwner {
public:
    TestOwner() = default;
    TestOwner(const TestOwner&) = delete;
    TestOwner& operator=(const TestOwner&) = delete;
    ~TestOwner() { clearNetListCache(); }
    QVMemoryBase* wizardCurrentRecord() const override { return current; }
    QVMemoryBase* wizardSavedRecord() const override { return saved; }
    void setWizardCurrentRecord(QVMemoryBase* r) override { current = r; }
    void setWizardSavedRecord(QVMemoryBase* r) override { saved = r; }
    NetListCache& wizardNetListCache() override { return cache; }
    void clearNetListCache() override
    {
        ++cacheClears;
        for (NetListStruct& e : cache)
            delete e.nets;
        cache.clear();
    }
    bool generateApplication(const QString& id) override
    {
        // Generation comes while the run still holds its records.
        generated.append(id + (current ? QStringLiteral(":open") : QStringLiteral(":closed")));
        return true;
    }
    QString wizardHelpTitle() const override { return QStringLiteral("Test Plugin"); }
    QVAppWizardPage2* wizardSettingsPage() const override { return settings; }

    QVMemoryBase* current = nullptr;
    QVMemoryBase* saved = nullptr;
    int cacheClears = 0;
    NetListCache cache;
    QStringList generated;
    QVAppWizardPage2* settings = nullptr;
};

// The NAND Settings page as the elements page sees it.
class SettingsPage : public QVAppWizardPage2 {
public:
    void newApplication(const QString&, const QString&) override {}
    bool applyPage(const QString&) override { return true; }
    void acceptApplication(const QString&, bool) override {}
    void rejectApplication(const QString&) override {}
    void defaults(const QString&) override {}
    void modifyApplication(const QString& id) override { modified.append(id); }
    QStringList modified;
};

// A project whose offers a test sets itself.
class Offers : public QVMemoryOfferSource {
public:
    QVMemoryOfferList memoryOffers() override { return list; }
    QVMemoryOfferList list;
};

// Runs qvhost on the project fixture with the plug-ins of the build and the given arguments; its
// output (standard output and error), and the exit code in *exitCode (-1 when it did not end).
inline QString runQvhost(const QStringList& arguments, int* exitCode)
{
    QProcess qvhost;
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 QStringList{QStringLiteral("--plugins"), QStringLiteral(QV_BINARY_DIR "/plugins"), QStringLiteral("--quiet"),
                             QStringLiteral("--project"), QStringLiteral(QV_SOURCE_DIR "/data/elements_project.xml")} +
                     arguments);
    *exitCode = qvhost.waitForFinished(60000) ? qvhost.exitCode() : -1;
    return QString::fromLocal8Bit(qvhost.readAll());
}

// The host stand-in with the project fixture; after each test no host reference and no record is
// left over.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        liveAtStart = QVApplication::liveRecords();
        host = std::make_unique<QVHost>();
        // The pages look host services up as a plug-in does.
        __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc);
        QFile f(QStringLiteral(QV_SOURCE_DIR "/data/elements_project.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(host->loadProjectText(f.readAll(), work.path())) << host->lastError().toStdString();
    }
    void TearDown() override
    {
        widget.reset();
        __QViInstallCreateHook__(nullptr, nullptr);
        EXPECT_EQ(host->outstandingReferences(), 0) << "a host service or object was not released";
        owner.clearNetListCache();
        host.reset();
        EXPECT_EQ(QVApplication::liveRecords(), liveAtStart) << "a record was leaked";
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir work;
    std::unique_ptr<QVHost> host;
    QVScriptedPrompter prompter;
    TestOwner owner;
    std::unique_ptr<QWidget> widget;
    int liveAtStart = 0;
};
