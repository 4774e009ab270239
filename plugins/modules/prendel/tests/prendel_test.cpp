// The model location manager: the file "ModelLocations.cfg", the page's rows and their apply, and
// adding, removing and moving locations.
#include "prendelpi.h"

#include "moduletestsupport.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <qvplatform/filesizelimit.h>

#include <memory>

namespace {

class PrendelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        root = work.path();
        for (const char* d : {"startup", "models", "bsdl", "custom", "Custom"})
            ASSERT_TRUE(QDir().mkpath(root + "/" + d));
        host = std::make_unique<QVHost>();
        host->setSetting("StartupPath", root + "/startup");
        host->setSetting("ModelLibPath", root + "/models");
        host->setSetting("BsdlLibPath", root + "/bsdl/./");
        __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc);
        cfg = root + "/startup/ModelLocations.cfg";
    }
    void TearDown() override
    {
        pi.reset();
        __QViInstallCreateHook__(nullptr, nullptr);
        if (host) {
            EXPECT_EQ(host->outstandingReferences(), 0);
        }
        host.reset();
    }
    QTreeWidget* list() const { return pi->page()->locationList; }
    // The rows as "path|ID|Checksum|Description".
    QStringList rows() const
    {
        QStringList r;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list()->topLevelItem(i);
            r.append(QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join('|'));
        }
        return r;
    }
    QString fileOf(const QList<ModelLocationStruct>& locations) const
    {
        QString text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModelLocations version=\"1.0\">\n";
        for (const ModelLocationStruct& l : locations)
            text += QStringLiteral(" <location hash=\"%1\" type=\"%2\">%3</location>\n").arg(l.hash).arg(l.type).arg(l.location);
        return text + "</ModelLocations>\n";
    }
    void add(const QString& folder)
    {
        prompter.answerFile(folder);
        pi->page()->addButton->click();
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir work;
    QString root, cfg;
    QVScriptedPrompter prompter;
    std::unique_ptr<QVHost> host;
    std::unique_ptr<PrendelPI> pi;
};

TEST_F(PrendelTest, TheFileRoundTripRenumbersCustomTypesAndUsesTheCurrentLibraryPaths)
{
    ASSERT_TRUE(writeFile(cfg, "<?xml version=\"1.0\"?>\r\n<Anything version=\"9\">\r\n"
                               " <location hash=\"5\" type=\"7\">/c1</location>\r\n"
                               " <location hash=\"6\" type=\"2\">/old/bsdl</location>\r\n"
                               " <location hash=\"9\" type=\"3\">/c2</location>\r\n"
                               " <location type=\"1\">/old/models</location>\r\n"
                               " <location hash=\"1\" type=\"8\"></location>\r\n"
                               " <other>/c3</other>\r\n</Anything>\r\n"));
    pi = std::make_unique<PrendelPI>();
    const QString bsdl = root + "/bsdl", models = root + "/models";
    EXPECT_EQ(pi->locations()->locations, (QList<ModelLocationStruct>{{100, 5, "/c1"}, {2, 6, bsdl}, {101, 9, "/c2"}, {1, 0, models}}));
    EXPECT_EQ(rows(), QStringList({"/c1|100|5| Custom Location (read-only)", bsdl + "|2|6| BSDL Library (writable)",
                                   "/c2|101|9| Custom Location (read-only)", models + "|1|0| Model Library (writable)"}));
    // Applying renumbers the custom rows by their place (the counter also counts library rows).
    pi->page()->apply();
    EXPECT_EQ(QString::fromUtf8(readAll(cfg)), fileOf({{100, 5, "/c1"}, {2, 6, bsdl}, {102, 9, "/c2"}, {1, 0, models}}));
    EXPECT_EQ(host->setting("ModelIndexUpToDate"), QStringLiteral("no"));
    EXPECT_EQ(QProcess::execute("xmllint", {"--noout", cfg}), 0);
    EXPECT_EQ(readAll(cfg).count('\r'), 0);

    // Default then apply: the BSDL library first, both with hash 0.
    host->setSetting("ModelIndexUpToDate", "yes");
    pi->page()->defaultButton->click();
    void* p = nullptr;
    ASSERT_EQ(pi->queryInterfaceByName("QViSettings", &p), 0);
    auto* settings = static_cast<QViSettings*>(p);
    QDomElement none;
    EXPECT_TRUE(settings->saveSettings(none)); // applies the page
    settings->release();
    EXPECT_EQ(QString::fromUtf8(readAll(cfg)), fileOf({{2, 0, bsdl}, {1, 0, models}}));
    EXPECT_EQ(host->setting("ModelIndexUpToDate"), QStringLiteral("no"));

    // A missing file gives the two libraries and is written at once.
    QFile::remove(cfg);
    pi->slotPrefSettings();
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(QString::fromUtf8(readAll(cfg)), fileOf({{2, 0, bsdl}, {1, 0, models}}));
}

// A list that does not parse is the user's work: it is moved to its backup name with a warning in the
// log, and the defaults start in a new file beside it.
TEST_F(PrendelTest, ADamagedFileIsKeptAsideWithAMessage)
{
    const QString backup = root + "/startup/ModelLocations.!fg";
    const QByteArray good = fileOf({{100, 7, "/c1"}, {2, 0, "/b"}}).toUtf8();
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"cut", good.left(good.size() / 2)},
        {"hand edit with a stray &", QByteArray(good).replace("/c1", "/c1 & c2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(backup);
        ASSERT_TRUE(writeFile(cfg, c.content));
        const qsizetype logged = host->logPage("Output").size();
        pi = std::make_unique<PrendelPI>();
        EXPECT_EQ(readAll(backup), c.content);
        EXPECT_EQ(QString::fromUtf8(readAll(cfg)), fileOf({{2, 0, root + "/bsdl"}, {1, 0, root + "/models"}}));
        EXPECT_EQ(rows().size(), 2);
        const QStringList said = host->logPage("Output").mid(logged);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].startsWith("<font color=\"#AFAF00\">")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("The model location list '" + cfg + "' cannot be read (line ")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("it is kept as '" + backup + "', and the default locations are used"))
            << said[0].toStdString();
        pi.reset();
    }
}

// A session whose host knows no library paths (the host without a project) keeps the library rows
// by their type; a later session with the paths shows them again.
TEST_F(PrendelTest, LibraryRowsSurviveASessionWithoutLibraryPaths)
{
    ASSERT_TRUE(writeFile(cfg, fileOf({{2, 11, root + "/bsdl"}, {100, 5, "/c1"}, {1, 12, root + "/models"}}).toUtf8()));
    host->setSetting("ModelLibPath", QString());
    host->setSetting("BsdlLibPath", QString());
    pi = std::make_unique<PrendelPI>();
    EXPECT_EQ(pi->locations()->locations, (QList<ModelLocationStruct>{{2, 11, ""}, {100, 5, "/c1"}, {1, 12, ""}}));
    pi->page()->apply();
    pi.reset();

    host->setSetting("ModelLibPath", root + "/models");
    host->setSetting("BsdlLibPath", root + "/bsdl");
    pi = std::make_unique<PrendelPI>();
    EXPECT_EQ(pi->locations()->locations,
              (QList<ModelLocationStruct>{{2, 11, root + "/bsdl"}, {100, 5, "/c1"}, {1, 12, root + "/models"}}));
    EXPECT_EQ(rows().value(2), root + "/models|1|12| Model Library (writable)");
}

TEST_F(PrendelTest, AddingRemovingAndMovingRowsChangeOnlyThePageUntilApplied)
{
    pi = std::make_unique<PrendelPI>();
    const QString bsdl = root + "/bsdl", models = root + "/models";
    ASSERT_EQ(rows(), QStringList({bsdl + "|2|0| BSDL Library (writable)", models + "|1|0| Model Library (writable)"}));
    const QByteArray fileBefore = readAll(cfg);

    add(root + "/custom/");            // a new custom row at the top
    add(root + "/custom");             // listed already: nothing
    add(root + "/Custom");             // another folder (names are case-sensitive)
    prompter.answerCancel();           // cancelled: nothing
    pi->page()->addButton->click();
    EXPECT_EQ(rows(), QStringList({root + "/Custom|0|0| Custom Location (writable)", root + "/custom|0|0| Custom Location (writable)",
                                   bsdl + "|2|0| BSDL Library (writable)", models + "|1|0| Model Library (writable)"}));
    EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Select a Model Location"));
    EXPECT_EQ(readAll(cfg), fileBefore);

    // The BSDL library, removed and added again, is a library row.
    list()->setCurrentItem(list()->topLevelItem(2));
    pi->page()->removeButton->click();
    add(root + "/bsdl");
    EXPECT_EQ(rows().value(0), bsdl + "|2|0| BSDL Library (writable)");

    // A folder without write permission bits is read-only, with a warning; a user's file in a
    // location is never touched by the write probe.
    const QString locked = root + "/locked";
    ASSERT_TRUE(writeFile(locked + "/modellib.dummy", "user data"));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup));
    add(locked);
    EXPECT_EQ(rows().value(0), locked + "|0|0| Custom Location (read-only)");
    const QStringList output = host->logPage("Output");
    ASSERT_EQ(output.size(), 1);
    EXPECT_TRUE(output[0].startsWith("<font color=\"#AFAF00\">"));
    EXPECT_TRUE(output[0].contains("<b>Unable to update model index on location: '" + locked + "', no write permission</b>"));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readAll(locked + "/modellib.dummy"), QByteArray("user data"));
    EXPECT_EQ(QDir(root + "/custom").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    // Up on the first row and Down on the last do nothing; the buttons follow the selection.
    const QStringList before = rows();
    list()->setCurrentItem(list()->topLevelItem(0));
    pi->selectionChanged();
    EXPECT_TRUE(pi->page()->removeButton->isEnabled());
    EXPECT_FALSE(pi->page()->upButton->isEnabled());
    EXPECT_TRUE(pi->page()->downButton->isEnabled());
    pi->page()->upButton->click();
    EXPECT_EQ(rows(), before);
    const int last = list()->topLevelItemCount() - 1;
    list()->setCurrentItem(list()->topLevelItem(last));
    pi->selectionChanged();
    EXPECT_FALSE(pi->page()->downButton->isEnabled());
    pi->page()->downButton->click();
    EXPECT_EQ(rows(), before);
    pi->page()->upButton->click();
    EXPECT_EQ(rows().value(last - 1), before.value(last));
    EXPECT_EQ(rows().value(last), before.value(last - 1));
    list()->clearSelection();
    pi->selectionChanged();
    EXPECT_FALSE(pi->page()->removeButton->isEnabled());

    // The page, its action and its interface.
    QAction* action = pi->action("PrefSettings");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->objectName(), QStringLiteral("Preference Settings"));
    EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+M"));
    EXPECT_EQ(pi->page()->title(), QStringLiteral("Model Locations"));
    EXPECT_FALSE(pi->page()->icon().isNull());
    EXPECT_FALSE(pi->page()->okButton->isVisibleTo(pi->page()));
    EXPECT_TRUE(list()->isColumnHidden(1) && list()->isColumnHidden(2));
}

// A full disk (a file-size limit) when the page is applied: the save fails and the earlier file
// stays whole, never cut.
TEST_F(PrendelTest, AShortWriteKeepsTheEarlierFile)
{
    QByteArray file = "<?xml version=\"1.0\"?>\n<ModelLocations version=\"1.0\">\n";
    for (int i = 0; i < 40; ++i)
        file += " <location hash=\"" + QByteArray::number(100 + i) + "\" type=\"3\">/custom/" + QByteArray(40, 'c') + "</location>\n";
    file += "</ModelLocations>\n";
    ASSERT_TRUE(writeFile(cfg, file));
    pi = std::make_unique<PrendelPI>();
    ASSERT_GE(pi->locations()->locations.size(), 40);
    {
        const qvp::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.set());
        pi->page()->apply();
    }
    EXPECT_EQ(readAll(cfg), file);
    EXPECT_EQ(QDir(root + "/startup").entryList(QDir::Files | QDir::Hidden), QStringList{"ModelLocations.cfg"});
    pi->page()->apply(); // without the limit the same apply rewrites it
    EXPECT_NE(readAll(cfg), file);
}

} // namespace
