// The NAND flash program plug-in object: registration read from the host's call log, the interfaces
// by name, the wizard pages it makes (the last one per id kept), its slots and the choice lists of
// "Oper" and "Show".
#include "nandtestsupport.h"

#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QImage>
#include <QMetaMethod>

namespace nand {
namespace {

// The log is compared as one exact list, so a call that is added, missing or moved fails the test
// just like a wrong argument. Change the expected list together with the registration code, in the
// same order.
TEST_F(NandTest, RegistersTypePropertiesActionsNameAndIconInItsOrder)
{
    loadNandFixture(QStringLiteral("2.0.0.0.0"));
    ASSERT_TRUE(host->loadPlugin(cluster::pluginPath(kModule)));
    // Loading the plug-in may log calls of its own. Clearing here leaves only what registerModules
    // causes.
    host->clearCalls();
    ASSERT_EQ(host->registerModules(), 1);

    const QString key = QStringLiteral("QVNANDFlashProgram");
    QStringList expected;
    // The object is built by the first interface asked for; its generation dialog's pages register
    // their help first, in the order they are made.
    for (const char* page : {"Generation Dialog", "Pin Assign Dialog", "Pin Follow Dialog", "Settings Dialog"})
        expected << QStringLiteral("lookup QViWhatsThis")
                 << QStringLiteral("QViWhatsThis::registerHelp(Kestrevane Plugin,%1)").arg(QLatin1String(page));
    // Each service is looked up once and then used for all its calls. A second lookup of
    // QViTypeInfo between two properties would show up as an extra entry.
    expected << QStringLiteral("lookup QViTypeInfo");
    for (const char* p : {"Wizard", "WizardModify", "Category", "moduleName", "WizardVersion", "CreateMultiple",
                          "DeviceOptionsType"})
        expected << QStringLiteral("QViTypeInfo::setTypeProperty(%1,%2)").arg(key, QLatin1String(p));
    expected << QStringLiteral("lookup QViTypeActions");
    for (const char* a : {"UpdateInfra,Generate Infrastructure Only", "Infra,Test Infrastructure",
                          "Generate,Generate application", "Execute,Execute application"})
        expected << QStringLiteral("QViTypeActions::addAction(%1,Kestrevane Plugin,%2)").arg(key, QLatin1String(a));
    expected << QStringLiteral("QViTypeActions::setTypeName(%1,NAND Flash Program)").arg(key)
             << QStringLiteral("QViTypeActions::setTypeIcon(%1,16x16)").arg(key);
    EXPECT_EQ(callsOf(kModule), expected);

    auto prop = [&](const char* name) { return host->typeProperty(key, QString::fromLatin1(name)); };
    EXPECT_EQ(prop("Wizard").toStringList(), (QStringList{"Memory Elements", "Settings"}));
    EXPECT_EQ(prop("WizardModify").toStringList(),
              (QStringList{"Memory Elements", "Settings", "Pin Assignment", "Pin Follow Assignment"}));
    EXPECT_EQ(prop("Category").toStringList(), QStringList{"FlashProgram"});
    EXPECT_EQ(prop("moduleName").toString(), QStringLiteral("Kestrevane Plugin"));
    EXPECT_EQ(prop("WizardVersion").toString(), QStringLiteral("2"));
    EXPECT_EQ(prop("CreateMultiple").toString(), QStringLiteral("yes"));
    // The stored type is checked apart from the value, because toInt() would also turn the text
    // "64" into 64.
    EXPECT_EQ(prop("DeviceOptionsType").typeId(), QMetaType::Int);
    EXPECT_EQ(prop("DeviceOptionsType").toInt(), 64);
    // Images of different pixel formats never compare equal in Qt, even with the same picture, so
    // both sides are converted to one format first.
    EXPECT_EQ(host->typeIcon(key).convertToFormat(QImage::Format_ARGB32),
              QImage(QStringLiteral(QV_SOURCE_DIR "/../images/APNANDflashprogram.png")).convertToFormat(QImage::Format_ARGB32));
}

// Every name must lead to the same object, and a name the object does not know must be refused
// without touching the caller's pointer.
TEST_F(NandTest, AnswersTheEightInterfaceNamesOfOneObjectAndItsSlots)
{
    loadNand();
    QObject* object = pluginObject(kModule);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->metaObject()->className(), "AppNANDFlashProgramPI");
    for (const char* name : {"QViAppExec", "QViAppSequence", "QViAppCreate", "QViAppGen", "QViStartup", "QViActions",
                             "QViArchive", "QViDatabasePersist"}) {
        void* p = nullptr;
        ASSERT_EQ(host->moduleInterface(QString::fromLatin1(kModule), QString::fromLatin1(name), &p), 0) << name;
        // qstrcmp gives 0 for equal names, so "QViAppSequence" is the one name cast as "QVApp" and
        // the other seven are cast by their own name. Comparing addresses shows that the host
        // handed out a part of this very object, not of a second instance.
        EXPECT_EQ(object->qt_metacast(qstrcmp(name, "QViAppSequence") ? name : "QVApp"), p) << name;
        // The marker is not null, so a refusal that clears the pointer is caught as well as one
        // that fills it. It is only compared, never dereferenced. A return of 1 means refused
        // here, while moduleInterface returns 0 for success.
        void* untouched = reinterpret_cast<void*>(0x9);
        EXPECT_EQ(static_cast<QViUnknown*>(p)->queryInterface(QStringLiteral("QViSettings"), &untouched), 1);
        EXPECT_EQ(untouched, reinterpret_cast<void*>(0x9));
        // Pairs with the moduleInterface call at the top of the loop, once per name.
        static_cast<QViUnknown*>(p)->release();
    }

    QStringList slotList;
    const QMetaObject* meta = object->metaObject();
    // Starting at methodOffset() leaves out the slots of the base classes, so the list holds what
    // the class itself declares, in declaration order. Reordering the slots in the header changes
    // this result.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Slot && meta->method(i).access() == QMetaMethod::Public)
            slotList.append(QString::fromLatin1(meta->method(i).methodSignature()));
    EXPECT_EQ(slotList, (QStringList{"slotUpdInfra()", "slotInfra()", "slotGen()", "slotExe()", "OnCommand()", "OnOK()",
                                     "OnIdle()", "OnExecStart(QVmJob*,QString)", "OnExecStdout(QVmJob*,QString)",
                                     "OnExecStderr(QVmJob*,QString)", "OnExecFinish(QVmJob*,QString,int)"}));
    // Standard output and standard error both reach the job's view.
    QVmJob job(QStringLiteral("prog"), {}, QString(), QStringLiteral("TestJob"), QString(), QString(), QString(), false,
               QString(), QString(), 0, 0, QString(), QString(), QString());
    Lines view;
    job.outputView = &view;
    // invokeMethod finds the slot by name and returns false if the name or the argument types do
    // not fit. Object and caller share a thread, so the slot has run by the time the call returns
    // and the view can be checked directly.
    ASSERT_TRUE(QMetaObject::invokeMethod(object, "OnExecStdout", Q_ARG(QVmJob*, &job), Q_ARG(QString, "out")));
    ASSERT_TRUE(QMetaObject::invokeMethod(object, "OnExecStderr", Q_ARG(QVmJob*, &job), Q_ARG(QString, "err")));
    EXPECT_EQ(view.lines, (QStringList{"out", "err"}));

    // Actions: generation is hidden in a production project.
    auto actions = held<QViActions>(kModule, "QViActions");
    host->setProjectValue(QStringLiteral("ProjectLoadType"), QStringLiteral("Production"));
    EXPECT_NE(actions->action(QStringLiteral("Execute")), nullptr);
    EXPECT_NE(actions->action(QStringLiteral("Infra")), nullptr);
    EXPECT_EQ(actions->action(QStringLiteral("Generate")), nullptr);
    EXPECT_EQ(actions->action(QStringLiteral("UpdateInfra")), nullptr);
}

// Pages are made by id, and the plug-in remembers the newest Settings page so that the element
// page can refresh it. The test also covers that memory once the page is gone.
TEST_F(NandTest, CreateWidgetMakesEachPageAndKeepsTheLastSettingsPage)
{
    loadNand();
    auto actions = held<QViActions>(kModule, "QViActions");
    const struct {
        const char* id;
        const char* page;
    } pages[] = {{"Memory Elements", "QVAppNANDFlashProgramElementsWizard"},
                 {"Settings", "QVAppNANDFlashProgramSettingsWizard"},
                 {"Pin Assignment", "QVAppNANDFlashProgramPinAssignWizard"},
                 {"Pin Follow Assignment", "QVAppNANDFlashProgramPinFollowWizard"},
                 {"settings", nullptr},
                 {"", nullptr}};
    // Ids are case sensitive: "settings" makes no page, and neither does an empty id. Both rows
    // compare an empty class name with the null entry of the table, which are equal as QStrings.
    for (const auto& entry : pages) {
        std::unique_ptr<QWidget> page(actions->createWidget(QString::fromLatin1(entry.id)));
        EXPECT_EQ(page ? QString::fromLatin1(page->metaObject()->className()) : QString(),
                  QString::fromLatin1(entry.page))
            << entry.id;
    }

    // The element page refreshes the Settings page made last: the second of two, and none once the
    // host deleted it.
    host->createTestConfiguration(QStringLiteral("N1"));
    std::unique_ptr<QWidget> elements(actions->createWidget(QStringLiteral("Memory Elements")));
    std::unique_ptr<QWidget> first(actions->createWidget(QStringLiteral("Settings")));
    // The order of creation matters: this page replaces the first one as the page to refresh,
    // although both still exist.
    std::unique_ptr<QWidget> second(actions->createWidget(QStringLiteral("Settings")));
    auto* firstBox = first->findChild<QAbstractButton*>(QStringLiteral("UseRyByIfPossible"));
    auto* secondBox = second->findChild<QAbstractButton*>(QStringLiteral("UseRyByIfPossible"));
    ASSERT_TRUE(firstBox && secondBox);
    QVAppWizardPage* page = qvWizardPage(elements.get());
    ASSERT_NE(page, nullptr);
    page->newApplication(QStringLiteral("N1"), QString());
    QVNANDFlashProgram* record = nandOf(QStringLiteral("N1"));
    ASSERT_NE(record, nullptr);
    // Applying the element page refreshes the second Settings page only: it recomputes what the
    // (now empty) element list allows, which disables the ready/busy box.
    firstBox->setEnabled(true);
    // Both boxes are enabled by hand so that a refresh becomes visible: whichever page is
    // refreshed has its box disabled again. The operation count then confirms that the
    // availability was computed once, not once per page.
    secondBox->setEnabled(true);
    page->applyPage(QStringLiteral("N1"));
    EXPECT_FALSE(secondBox->isEnabled());
    EXPECT_TRUE(firstBox->isEnabled());
    EXPECT_EQ(record->operationCount(QStringLiteral("setAvailabilityFlag")), 1);

    // Once the host deleted that page, no page is refreshed.
    second.reset();
    page->applyPage(QStringLiteral("N1"));
    EXPECT_EQ(record->operationCount(QStringLiteral("setAvailabilityFlag")), 1);
    EXPECT_TRUE(firstBox->isEnabled());
    page->rejectApplication(QStringLiteral("N1"));
}

// Covers the lists before any texts are handed over, with texts, and just past their end.
TEST_F(NandTest, OperAndShowChooseFromTheHandedOverTextsElseTheInheritedOnes)
{
    loadNand();
    QObject* object = pluginObject(kModule);
    auto seq = held<QViAppSequence>(kModule, "QViAppSequence");
    // Having setting values does not depend on the lists being filled: both names answer true
    // while their counts are still 0.
    EXPECT_TRUE(seq->hasSettingValues(QStringLiteral("Show")));
    EXPECT_TRUE(seq->hasSettingValues(QStringLiteral("Oper")));
    EXPECT_FALSE(seq->hasSettingValues(QStringLiteral("Mode")));
    EXPECT_EQ(seq->settingValueCount(QStringLiteral("Show")), 0);
    EXPECT_EQ(seq->settingValueCount(QStringLiteral("Oper")), 0);

    // setProperty returns true only for a property the class declares; a misspelt name would
    // create a dynamic property and return false.
    ASSERT_TRUE(object->setProperty("operTexts", QStringList{"Program blocks", "Test Infrastructure"}));
    ASSERT_TRUE(object->setProperty("showTexts", QStringList{"Status"}));
    EXPECT_EQ(seq->settingValueCount(QStringLiteral("Oper")), 2);
    EXPECT_EQ(seq->settingValueText(QStringLiteral("Oper"), 0), QStringLiteral("Program blocks"));
    EXPECT_EQ(seq->settingValueText(QStringLiteral("Show"), 0), QStringLiteral("Status"));
    // Index equal to the list's size: the inherited text.
    EXPECT_EQ(seq->settingValueText(QStringLiteral("Oper"), 2), QString());
    // "Show" holds one text, so index 0 is the last valid one and index 1 already gives the
    // inherited text. For "Oper" with two texts the same step comes at index 2, where the
    // inherited text is empty.
    EXPECT_EQ(seq->settingValueText(QStringLiteral("Show"), 1), QStringLiteral("All vectors, Failing nets"));
    // "Mode" is answered by the base alone: it counts 5 values although hasSettingValues denies it
    // above.
    EXPECT_EQ(seq->settingValueCount(QStringLiteral("Mode")), 5);
}

} // namespace
} // namespace nand
