// The plug-in object of each cluster test plug-in: registration read from the host's call log, the
// interfaces by name and Qt's cast, the actions in a normal and a production project, and the flash
// test's own choice lists.
#include "clustertestsupport.h"

#include <qvframework/qvapp.h>
#include <qvframework/qvmjob.h>

#include <QDir>
#include <QImage>
#include <QMetaMethod>
#include <QKeySequence>
#include <QPointer>

using namespace cluster;

namespace {

struct Registration {
    const char* module;
    QStringList properties; // in the order the plug-in sets them
};

// The order matters, because the result is compared with the host's call log entry by entry.
// Category, for instance, comes last for dessup, fourth for feylor and third for baltrim. The
// final return serves the remaining module, ravolt, which sets only four properties.
QStringList expectedProperties(const char* module)
{
    if (!qstrcmp(module, "dessup"))
        return {"Wizard", "WizardModify", "moduleName", "WizardVersion", "CreateMultiple", "DeviceOptionsType",
                "Category"};
    if (!qstrcmp(module, "feylor"))
        return {"Wizard", "WizardModify", "moduleName", "Category", "WizardVersion", "CreateMultiple",
                "DeviceOptionsType"};
    if (!qstrcmp(module, "baltrim"))
        return {"Wizard", "WizardModify", "Category", "moduleName", "WizardVersion", "CreateMultiple",
                "DeviceOptionsType"};
    return {"Wizard", "moduleName", "Category", "WizardVersion"};
}

} // namespace

TEST_P(ClusterVariantTest, RegistersTypePropertiesActionsNameAndIconInItsOrder)
{
    const Variant& v = GetParam();
    loadFixture(QStringLiteral("2.0.0.0.0"));
    ASSERT_TRUE(host->loadPlugin(pluginPath(v.module)));
    // Clears what loading the plug-in put into the log, so that the comparison below starts with
    // the registration itself.
    host->clearCalls();
    ASSERT_EQ(host->registerModules(), 1);

    const QString key = QString::fromLatin1(v.recordClass);
    const QString caption = QString::fromLatin1(v.caption);
    // The object is built by the first interface asked for; the pages of its generation dialog
    // register their help first.
    QStringList expected;
    // Which pages register help depends on the module: one for ravolt, three for baltrim and two
    // for the others. Their order here is the order expected in the log.
    const QStringList helpPages = !qstrcmp(v.module, "ravolt")    ? QStringList{"Generation Dialog"}
                                  : !qstrcmp(v.module, "baltrim") ? QStringList{"Generation Dialog", "Pin Assign Dialog", "Pin Follow Dialog"}
                                                                  : QStringList{"Pin Assign Dialog", "Pin Follow Dialog"};
    // Each page looks up the help service anew, so it adds two entries. The type services further
    // down are looked up once and then used for all their calls.
    for (const QString& page : helpPages)
        expected << QStringLiteral("lookup QViWhatsThis")
                 << QStringLiteral("QViWhatsThis::registerHelp(%1,%2)").arg(QString::fromLatin1(v.caption), page);
    expected.append(QStringLiteral("lookup QViTypeInfo"));
    for (const QString& p : expectedProperties(v.module))
        expected.append(QStringLiteral("QViTypeInfo::setTypeProperty(%1,%2)").arg(key, p));
    expected.append(QStringLiteral("lookup QViTypeActions"));
    // Each text already holds the id and the caption joined by a comma and fills the single place
    // %3. The first one ends in "UpdateInfra,Generate Infrastructure Only)".
    for (const char* a : {"UpdateInfra,Generate Infrastructure Only", "Infra,Test Infrastructure",
                          "Generate,Generate application", "Execute,Execute application"})
        expected.append(QStringLiteral("QViTypeActions::addAction(%1,%2,%3)").arg(key, caption, QLatin1String(a)));
    expected.append(QStringLiteral("QViTypeActions::setTypeName(%1,%2)").arg(key, QLatin1String(v.typeName)));
    expected.append(QStringLiteral("QViTypeActions::setTypeIcon(%1,16x16)").arg(key));
    // The whole list is compared, so an extra, missing or moved call fails the test, not just a
    // wrong one.
    EXPECT_EQ(callsOf(v.module), expected);

    // The values, and the icon is the plug-in's own image.
    auto prop = [&](const char* name) { return host->typeProperty(key, QString::fromLatin1(name)); };
    EXPECT_EQ(prop("moduleName").toString(), caption);
    EXPECT_EQ(prop("WizardVersion").toString(), QStringLiteral("2"));
    EXPECT_EQ(prop("Category").toStringList(), QStringList{"Test"});
    const QString dir = QStringLiteral(QV_SOURCE_DIR "/../%1/").arg(QLatin1String(v.module));
    // Takes the first AP*.png in the plug-in's source directory. If there is none, value(0) is
    // empty, the path names just the directory and no image can be read from it. The path is
    // printed on failure to make that visible.
    const QString iconFile = dir + QDir(dir).entryList({QStringLiteral("AP*.png")}).value(0);
    // Comparing QImages also takes their pixel format into account, so both are brought to ARGB32
    // and only the picture decides.
    EXPECT_EQ(host->typeIcon(key).convertToFormat(QImage::Format_ARGB32),
              QImage(iconFile).convertToFormat(QImage::Format_ARGB32))
        << iconFile.toStdString();
    // The ravolt module has a single settings page and leaves three properties unset. An unset
    // property comes back as an invalid variant, which differs from one set to an empty value.
    if (!qstrcmp(v.module, "ravolt")) {
        EXPECT_EQ(prop("Wizard").toStringList(), QStringList{"settings"});
        for (const char* absent : {"WizardModify", "CreateMultiple", "DeviceOptionsType"})
            EXPECT_FALSE(prop(absent).isValid()) << absent;
    } else {
        // Only dessup starts with the logic page; feylor and baltrim share the memory page. The
        // same first page opens both the Wizard and the WizardModify list.
        const QString first = !qstrcmp(v.module, "dessup") ? QStringLiteral("Logic Elements") : QStringLiteral("Memory Elements");
        EXPECT_EQ(prop("Wizard").toStringList(), QStringList{first});
        EXPECT_EQ(prop("WizardModify").toStringList(),
                  (QStringList{first, QStringLiteral("Pin Assignment"), QStringLiteral("Pin Follow Assignment")}));
        EXPECT_EQ(prop("CreateMultiple").toString(), QStringLiteral("yes"));
        const int deviceOptions = !qstrcmp(v.module, "dessup") ? 1 : !qstrcmp(v.module, "feylor") ? 2 : 4;
        // The stored type is checked separately, because toInt() would also convert a number that
        // was stored as text.
        EXPECT_EQ(prop("DeviceOptionsType").typeId(), QMetaType::Int);
        EXPECT_EQ(prop("DeviceOptionsType").toInt(), deviceOptions);
    }
    EXPECT_EQ(host->typeActions(key).size(), 4);
}

TEST_P(ClusterVariantTest, AMissingRegistrationServiceLeavesItsPartOutSilently)
{
    const Variant& v = GetParam();
    const QString key = QString::fromLatin1(v.recordClass);
    QVScriptedPrompter prompter;
    ASSERT_TRUE(host->loadPlugin(pluginPath(v.module)));

    // The refusal has to come after loading and before registerModules(), since the services are
    // looked up during registration. The module still counts as registered, and the name and the
    // four actions arrive without the properties.
    host->refuseService(QStringLiteral("QViTypeInfo"));
    ASSERT_EQ(host->registerModules(), 1);
    EXPECT_FALSE(host->typeProperty(key, QStringLiteral("moduleName")).isValid());
    EXPECT_EQ(host->typeDisplayName(key), QString::fromLatin1(v.typeName));
    EXPECT_EQ(host->typeActions(key).size(), 4);

    // The first host is destroyed before the second is built. Assigning the new one directly would
    // construct it while the old one was still alive.
    host.reset();
    host = std::make_unique<QVHost>();
    ASSERT_TRUE(host->loadPlugin(pluginPath(v.module)));
    host->refuseService(QStringLiteral("QViTypeActions"));
    ASSERT_EQ(host->registerModules(), 1);
    EXPECT_EQ(host->typeProperty(key, QStringLiteral("moduleName")).toString(), QString::fromLatin1(v.caption));
    EXPECT_TRUE(host->typeDisplayName(key).isEmpty());
    EXPECT_TRUE(host->typeActions(key).isEmpty());

    // The prompter has been in place since before the first registration, so this covers both
    // halves. The log pages are those of the second host only.
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_TRUE(host->logPageNames().isEmpty());
}

TEST_P(ClusterVariantTest, AnswersTheEightInterfaceNamesAndQtCastsOfOneObject)
{
    const Variant& v = GetParam();
    loadVariant(v);
    QObject* object = pluginObject(v.module);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->metaObject()->className(), v.objectClass);
    EXPECT_EQ(object->qt_metacast(v.objectClass), object);
    // The object has no parent that would delete it, so its lifetime is left to the library, as
    // the end of this test checks.
    EXPECT_EQ(object->parent(), nullptr);
    EXPECT_TRUE(object->objectName().isEmpty());

    for (const char* name : {"QViAppExec", "QViAppSequence", "QViAppCreate", "QViAppGen", "QViStartup", "QViActions",
                             "QViArchive", "QViDatabasePersist"}) {
        // qstrcmp() is zero only for QViAppCreate, so the other seven names are expected from each
        // variant and this one only where the variant says so.
        const bool served = qstrcmp(name, "QViAppCreate") || v.servesCreate;
        void* p = nullptr;
        // The result is 0 for an interface that is served and 1 for one that is not, so it must
        // not be read as a boolean success. A successful call hands over a reference, which is
        // given back at the end of the loop body.
        const QViResult r = host->moduleInterface(QString::fromLatin1(v.module), QString::fromLatin1(name), &p);
        EXPECT_EQ(r, served ? 0 : 1) << name;
        if (!served) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(object->qt_metacast(name), nullptr) << name;
            continue;
        }
        ASSERT_NE(p, nullptr) << name;
        // The Qt cast by the interface's name gives the same interface ("QViAppSequence" is "QVApp").
        EXPECT_EQ(object->qt_metacast(qstrcmp(name, "QViAppSequence") ? name : "QVApp"), p) << name;
        auto* unknown = static_cast<QViUnknown*>(p);
        // Every interface answers the names of the one object.
        void* again = nullptr;
        // Each successful query adds a reference of its own, so this one is released separately
        // from the one that the loop got from the host. The pointer must equal Qt's cast,
        // whichever interface was asked.
        EXPECT_EQ(unknown->queryInterface(QStringLiteral("QViArchive"), &again), 0);
        EXPECT_EQ(again, object->qt_metacast("QViArchive"));
        static_cast<QViUnknown*>(again)->release();
        // An unknown name leaves the pointer untouched.
        void* untouched = reinterpret_cast<void*>(0x9);
        EXPECT_EQ(unknown->queryInterface(QStringLiteral("QViSettings"), &untouched), 1);
        EXPECT_EQ(unknown->queryInterface(QStringLiteral("QViAppInfo"), &untouched), 1);
        EXPECT_EQ(untouched, reinterpret_cast<void*>(0x9));
        unknown->release();
    }
    EXPECT_EQ(object->qt_metacast("QViSettings"), nullptr);

    // The library keeps the object after every interface was given back: the actions live on.
    QPointer<QObject> alive(object);
    QPointer<QAction> execute(object->findChild<QAction*>(QStringLiteral("Execute")));
    ASSERT_TRUE(execute);
    EXPECT_EQ(pluginObject(v.module), object);
    EXPECT_TRUE(alive);
    EXPECT_TRUE(execute);
}

TEST_P(ClusterVariantTest, ActionsAreBuiltInOrderAndHiddenForGenerationInAProductionProject)
{
    const Variant& v = GetParam();
    loadVariant(v);
    auto actions = held<QViActions>(v.module, "QViActions");
    QObject* object = pluginObject(v.module);

    struct Expected {
        const char* id;
        const char* objectName;
        const char* text;
        QKeySequence shortcut;
        const char* toolTip;
    };
    // The id and the object name are separate keys. They agree for three actions, but UpdateInfra
    // carries the object name "Generate Infrastructure Only", so a search by object name would not
    // find it under its id.
    const Expected expected[] = {
        {"UpdateInfra", "Generate Infrastructure Only", "&Generate Infrastructure Only", QKeySequence(QStringLiteral("Shift+G")),
         "Generate infrastructure test only"},
        {"Infra", "Infra", "Test &Infrastructure", QKeySequence(QStringLiteral("Ctrl+I")), "Test Infrastructure"},
        {"Generate", "Generate", "&Generate", QKeySequence(QStringLiteral("Ctrl+G")), "Generate application"},
        {"Execute", "Execute", "&Execute", QKeySequence(QStringLiteral("Ctrl+E")), "Execute application"},
    };
    // Qt lists children in the order in which they were added, so comparing by index below checks
    // the order of creation. Only direct children count, which leaves out actions that belong to
    // nested objects.
    const QList<QAction*> children = object->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const Expected& e = expected[i];
        QAction* a = actions->action(QString::fromLatin1(e.id));
        ASSERT_NE(a, nullptr) << e.id;
        EXPECT_EQ(a, children[i]) << e.id; // created in this order
        EXPECT_EQ(a->objectName(), QString::fromLatin1(e.objectName));
        EXPECT_EQ(a->text(), QString::fromLatin1(e.text));
        EXPECT_EQ(a->shortcut(), e.shortcut) << e.id;
        EXPECT_EQ(a->toolTip(), QString::fromLatin1(e.toolTip));
        EXPECT_FALSE(a->icon().isNull()) << e.id;
        EXPECT_EQ(a->parent(), object);
    }
    EXPECT_EQ(actions->action(QStringLiteral("Nope")), nullptr);
    EXPECT_EQ(actions->action(QString()), nullptr);

    // The interface has been held since before this change, so the answer must depend on the
    // project value at the time of each call. Only the two generating actions disappear; the
    // running ones stay available.
    host->setProjectValue(QStringLiteral("ProjectLoadType"), QStringLiteral("Production"));
    EXPECT_NE(actions->action(QStringLiteral("Infra")), nullptr);
    EXPECT_NE(actions->action(QStringLiteral("Execute")), nullptr);
    EXPECT_EQ(actions->action(QStringLiteral("Generate")), nullptr);
    EXPECT_EQ(actions->action(QStringLiteral("UpdateInfra")), nullptr);
    host->setProjectValue(QStringLiteral("ProjectLoadType"), QStringLiteral("production")); // exact comparison
    EXPECT_NE(actions->action(QStringLiteral("Generate")), nullptr);

    // Each wizard page id gives a new page of the plug-in's class; the ids of pages still to come,
    // and unknown ids, give none.
    const QString module = QString::fromLatin1(v.module);
    // The class names of the pages share a prefix for each module. It stays empty for ravolt, and
    // the table below takes an empty prefix to mean that there are no pin pages.
    const QString prefix = module == QLatin1String("feylor")    ? QStringLiteral("QVAppMemoryTest")
                           : module == QLatin1String("baltrim") ? QStringLiteral("QVAppFlashTest")
                           : module == QLatin1String("dessup")  ? QStringLiteral("QVAppLogicTest")
                                                                : QString();
    const bool memoryType = module == QLatin1String("feylor") || module == QLatin1String("baltrim");
    // A null page name means that no widget is expected. For feylor, "Memory Elements" gives
    // QVAppMemoryTestElementsWizard and "Logic Elements" gives nothing; for ravolt only "settings"
    // gives a page.
    const struct {
        const char* id;
        QString page;
    } pages[] = {
        {"Logic Elements", module == QLatin1String("dessup") ? QStringLiteral("QVAppLogicTestElementsWizard") : QString()},
        {"Memory Elements", memoryType ? prefix + QStringLiteral("ElementsWizard") : QString()},
        {"Pin Assignment", prefix.isEmpty() ? QString() : prefix + QStringLiteral("PinAssignWizard")},
        {"Pin Follow Assignment", prefix.isEmpty() ? QString() : prefix + QStringLiteral("PinFollowWizard")},
        {"settings", module == QLatin1String("ravolt") ? QStringLiteral("QVAppMemorySettingsWizard") : QString()},
        {"", QString()},
    };
    for (const auto& entry : pages) {
        // The page is owned here and deleted at the end of the turn. A missing page becomes a null
        // string, which matches the table's null entries.
        std::unique_ptr<QWidget> page(actions->createWidget(QString::fromLatin1(entry.id)));
        EXPECT_EQ(page ? QString::fromLatin1(page->metaObject()->className()) : QString(), entry.page) << entry.id;
        if (page) {
            // The first page is still alive at this point, so equal addresses could only mean a
            // shared widget. Had it been deleted before, a new page might have been given the same
            // address.
            std::unique_ptr<QWidget> second(actions->createWidget(QString::fromLatin1(entry.id)));
            EXPECT_NE(second.get(), page.get());
        }
    }
}

TEST_P(ClusterVariantTest, TriggeredActionsWorkOnTheCurrentApplication)
{
    const Variant& v = GetParam();
    loadVariant(v);
    QVApplication* record = qvCreateRecord(QString::fromLatin1(v.recordClass), QStringLiteral("C1"));
    host->createTestConfiguration(QStringLiteral("C1"));
    // The record is in the host but not yet current, so the trigger below tests the missing
    // current application and not a missing record.
    ASSERT_TRUE(host->addRecord(QStringLiteral("C1"), record));
    auto actions = held<QViActions>(v.module, "QViActions");

    // Without a current application nothing happens.
    actions->action(QStringLiteral("Generate"))->trigger();
    EXPECT_EQ(record->operationCount(QStringLiteral("updateApplication")), 0);

    host->setCurrentApplication(QStringLiteral("C1"));
    actions->action(QStringLiteral("Generate"))->trigger();
    // One trigger of Generate both updates the record and generates from it, once each.
    EXPECT_EQ(record->operationCount(QStringLiteral("updateApplication")), 1);
    EXPECT_EQ(record->operationCount(QStringLiteral("generateApplication")), 1);
    actions->action(QStringLiteral("UpdateInfra"))->trigger();
    EXPECT_EQ(record->operationCount(QStringLiteral("updateInfraStructureOnly")), 1);
    // This is the total of both triggers: one event from Generate and one from UpdateInfra.
    EXPECT_EQ(record->operationCount(QStringLiteral("emitUpdateEvent")), 2);
    // Running the current application (and its infrastructure) shows the execution dialog; cancelled,
    // it starts nothing.
    host->clearCalls();
    // This has to exist before the triggers. The dialogs are modal, so without something to answer
    // them trigger() would not return. The argument false cancels them.
    ModalAnswerer cancel(false);
    actions->action(QStringLiteral("Execute"))->trigger();
    actions->action(QStringLiteral("Infra"))->trigger();
    EXPECT_EQ(host->activeJobs(), 0);
    // The logged lookup has an empty id instead of C1, so the actions leave it to the database to
    // say which application is current.
    EXPECT_TRUE(callsOf(v.module).contains(QStringLiteral("QViDatabase::application(,0)")));
    EXPECT_EQ(cancel.shown.size(), 2);

    auto exec = held<QViAppExec>(v.module, "QViAppExec");
    // Here the application is named directly instead of being taken from the current one. The
    // canceller is still in scope, and the calls return false and 0.
    EXPECT_FALSE(exec->execute(QStringLiteral("C1"), QStringLiteral("C1"), true, false));
    EXPECT_EQ(exec->executeOperation5(QStringLiteral("C1"), QStringLiteral("C1"), true), 0);
}


TEST_F(ClusterTest, FlashTestChoosesShowAndOperFromTheTextsItWasGiven)
{
    loadVariant(kFlash);
    QObject* object = pluginObject("baltrim");
    auto seq = held<QViAppSequence>("baltrim", "QViAppSequence");

    // The answer is true for both keys even before a text was given, so it tells which keys the
    // plug-in handles itself and not whether there is anything to choose. Mode gives false here
    // and still has five inherited choices below.
    EXPECT_TRUE(seq->hasSettingValues(QStringLiteral("Show")));
    EXPECT_TRUE(seq->hasSettingValues(QStringLiteral("Oper")));
    EXPECT_FALSE(seq->hasSettingValues(QStringLiteral("Mode")));
    EXPECT_EQ(seq->settingValueCount(QStringLiteral("Oper")), 0); // nothing given yet

    // setProperty() returns true only for a property that the class declares. For an unknown name
    // Qt would add a dynamic property and return false, so the assertion also proves that the name
    // exists.
    ASSERT_TRUE(object->setProperty("operTexts", QStringList{"Erase", "Program"}));
    ASSERT_TRUE(object->setProperty("showTexts", QStringList{"Everything"}));
    EXPECT_EQ(seq->settingValueCount(QStringLiteral("Oper")), 2);
    EXPECT_EQ(seq->settingValueCount(QStringLiteral("Show")), 1);
    EXPECT_EQ(seq->settingValueText(QStringLiteral("Oper"), 1), QStringLiteral("Program"));
    EXPECT_EQ(seq->settingValueText(QStringLiteral("Show"), 0), QStringLiteral("Everything"));
    // Out of range: the inherited text ("Show" has nine inherited choices, "Oper" two).
    EXPECT_EQ(seq->settingValueText(QStringLiteral("Show"), 1), QStringLiteral("All vectors, Failing nets"));
    // Index 5 lies beyond the two given texts and the two inherited ones, so nothing is left to
    // return. The negative index must be caught as well and must not reach into the list.
    EXPECT_TRUE(seq->settingValueText(QStringLiteral("Oper"), 5).isNull());
    EXPECT_EQ(seq->settingValueText(QStringLiteral("Oper"), -1), QString());
    // Other keys as inherited.
    EXPECT_EQ(seq->settingValueCount(QStringLiteral("Mode")), 5);
    EXPECT_EQ(seq->settingValueText(QStringLiteral("Mode"), 0), QStringLiteral("Automatic"));
}

TEST_F(ClusterTest, TheOtherPluginsKeepTheInheritedChoiceLists)
{
    loadVariant(kLogic);
    auto seq = held<QViAppSequence>("dessup", "QViAppSequence");
    // The answer is false although two choices follow, because they are inherited. Index 1 gives
    // "Test Infrastructure" here, where the flash test returned its own "Program".
    EXPECT_FALSE(seq->hasSettingValues(QStringLiteral("Oper")));
    EXPECT_EQ(seq->settingValueCount(QStringLiteral("Oper")), 2);
    EXPECT_EQ(seq->settingValueText(QStringLiteral("Oper"), 1), QStringLiteral("Test Infrastructure"));
}

namespace {

// Stands in for the job's output view and keeps each appended text as an entry of its own, so the
// test can see exactly what was written and how often.
class TextView : public QVmOutputView {
public:
    void append(const QString& text) override { lines.append(text); }
    QStringList lines;
};

} // namespace

TEST_P(ClusterVariantTest, OffersTheSlotsTheFrameworkConnectsByNameAndWritesOutputIntoTheJobsView)
{
    const Variant& v = GetParam();
    loadVariant(v);
    QObject* object = pluginObject(v.module);
    QStringList slotList;
    const QMetaObject* meta = object->metaObject();
    // Starting at methodOffset() leaves out the methods of the base classes, so only slots
    // declared by the plug-in's own class are listed, in the order of their declaration.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Slot && meta->method(i).access() == QMetaMethod::Public)
            slotList.append(QString::fromLatin1(meta->method(i).methodSignature()));
    // These are Qt's normalised signatures, in which a const reference parameter appears as a
    // plain type. Connections by name depend on these texts, so a renamed slot or a changed
    // parameter type would still compile and break only at run time.
    EXPECT_EQ(slotList, (QStringList{"slotUpdInfra()", "slotInfra()", "slotGen()", "slotExe()", "OnCommand()", "OnOK()",
                                  "OnIdle()", "OnExecStart(QVmJob*,QString)", "OnExecStdout(QVmJob*,QString)",
                                  "OnExecStderr(QVmJob*,QString)", "OnExecFinish(QVmJob*,QString,int)"}));

    QVmJob job(QStringLiteral("prog"), {}, QString(), QStringLiteral("TestJob"), QString(), QString(), QString(), false,
               QString(), QString(), 0, 0, QString(), QString(), QString());
    // The job has no view yet, so the text has nowhere to go and the slot has to cope with that.
    // The assertion proves that the slot was found and called; "no view" must not turn up later
    // when a view is set.
    ASSERT_TRUE(QMetaObject::invokeMethod(object, "OnExecStdout", Q_ARG(QVmJob*, &job), Q_ARG(QString, "no view")));
    TextView view;
    job.outputView = &view;
    ASSERT_TRUE(QMetaObject::invokeMethod(object, "OnExecStdout", Q_ARG(QVmJob*, &job), Q_ARG(QString, "line 1")));
    ASSERT_TRUE(QMetaObject::invokeMethod(object, "OnExecStderr", Q_ARG(QVmJob*, &job), Q_ARG(QString, "error")));
    EXPECT_EQ(view.lines, QStringList{"line 1"});
    // The job receiver is the plug-in object itself.
    EXPECT_EQ(static_cast<QVApp*>(object->qt_metacast("QVApp"))->jobReceiver(), object);
}

// Runs each parameterised test of this file once per variant. GoogleTest reports a parameterised
// suite without an instantiation as a failure, so this line has to stay as long as those tests do.
INSTANTIATE_TEST_SUITE_P(Plugins, ClusterVariantTest, ::testing::ValuesIn(kAllVariants), variantName);
