// The plug-in side of the host contract: lookups, createInstance, the factory, the shared count.
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Plays both sides of the contract in one program: TestObject is the plug-in's object, while
// recordingProc and g_main answer as the host. Requests through createInstance or a factory hand
// out counted interfaces of one shared object; QVService goes the other way and asks the installed
// hook. The hook, g_calls, g_main and the shared object carry over from test to test, so the order
// matters: the first test expects no hook yet, and CreateInstanceGivesInterfacesOfOneObject
// expects no object yet.
int g_objectsAlive = 0;

// Both interfaces share the one count of QVPlugInObject, so a release through either lowers the
// same number.
class TestObject : public QViStartup, public QViAppExec, public QVPlugInObject {
public:
    TestObject() { ++g_objectsAlive; }
    ~TestObject() override { --g_objectsAlive; }
    QV_PLUGIN_UNKNOWN
    QViResult queryInterfaceByName(const QString& name, void** out) override
    {
        // The cast has to come before the pointer turns into void*: the two bases lie at different
        // places in the object, and the caller casts back to the interface it asked for.
        if (name == QLatin1String("QViStartup"))
            return handOut(static_cast<QViStartup*>(this), out);
        if (name == QLatin1String("QViAppExec"))
            return handOut(static_cast<QViAppExec*>(this), out);
        return QVInterface::QViResultNotAvailable;
    }
    void registerTypes() override {}
    void selectionChanged() override {}
    void startupIdle() override {}
    bool execute(const QString&, const QString&, bool, bool) override { return true; }
    int executeOperation5(const QString&, const QString&, bool) override { return 0; }
};

// A host service that counts its references.
class CountedMain : public QViMain {
public:
    int refs = 0;
    void addRef() override { ++refs; }
    void release() override { --refs; }
    QViResult queryInterface(const QString&, void**) override { return QVInterface::QViResultNotAvailable; }
    void setValue(const QString&, const QString&) override {}
    // The prefix proves that the answer came from this object.
    QString value(const QString& key) override { return QStringLiteral("v:") + key; }
    QString projectValue(const QString&) override { return {}; }
    QString localeValue(const QString&) override { return {}; }
};

struct Call {
    void* manager;
    QString name;
    QString module;
};
std::vector<Call> g_calls;
CountedMain g_main;
// Any other value makes recordingProc refuse every name.
QViResult g_answer = QVInterface::QViResultOk;

QViResult recordingProc(void* manager, const QString& name, void** out, const QString& module)
{
    // Recorded before the answer is chosen, so refused lookups are in the list too.
    g_calls.push_back({manager, name, module});
    if (g_answer != QVInterface::QViResultOk)
        return g_answer;
    if (name == QLatin1String("QViMain")) {
        g_main.addRef();
        *out = static_cast<QViMain*>(&g_main);
        return QVInterface::QViResultOk;
    }
    return QVInterface::QViResultNotAvailable;
}

} // namespace

// Makes TestObject the class behind createInstance and the factory. It is built at the first
// request, not here.
QV_PLUGIN_OBJECT(TestObject)

TEST(PluginContract, LookupBeforeTheHookFailsWithoutCalling)
{
    // A made-up address that is never followed; it shows that the failed lookup leaves the pointer
    // as it was.
    void* out = reinterpret_cast<void*>(0x5);
    EXPECT_EQ(qvCreateInterface(QStringLiteral("QViMain"), &out), QVInterface::QViResultNotAvailable);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x5));
    {
        QVService<QViMain> main;
        EXPECT_FALSE(main);
    }
    // Only its address counts: the hook must get back the same manager pointer it was installed
    // with.
    int marker = 0;
    __QViInstallCreateHook__(&marker, recordingProc);
    EXPECT_TRUE(g_calls.empty());
    {
        QVService<QViMain> main;
        ASSERT_TRUE(main);
        EXPECT_EQ(main->value(QStringLiteral("Locale")), QStringLiteral("v:Locale"));
        // The service holds one reference while it is in scope; the closing brace gives it back.
        EXPECT_EQ(g_main.refs, 1);
    }
    EXPECT_EQ(g_main.refs, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].manager, &marker);
    EXPECT_EQ(g_calls[0].name, QStringLiteral("QViMain"));
    EXPECT_TRUE(g_calls[0].module.isEmpty());
    EXPECT_EQ(__ModuleMngr__, &marker);
    EXPECT_EQ(__CreateProc__, &recordingProc);
}

TEST(PluginContract, OnlyResultZeroHandsOutAServiceAndNothingIsReleasedOtherwise)
{
    __QViInstallCreateHook__(nullptr, recordingProc);
    for (QViResult answer : {QVInterface::QViResultNotAvailable, QVInterface::QViResultCreateFailed}) {
        g_answer = answer;
        QVService<QViMain> main;
        EXPECT_FALSE(main);
        EXPECT_EQ(main.result(), answer);
    }
    // Put back because the global outlasts the loop: the next lookup must be refused for its name.
    // At this point refs would be -1 if a failed service had released anything.
    g_answer = QVInterface::QViResultOk;
    EXPECT_EQ(g_main.refs, 0);
    QVService<QViMain> unknown(QStringLiteral("QViNoSuch"), QStringLiteral("othermodule"));
    EXPECT_FALSE(unknown);
    EXPECT_EQ(g_calls.back().module, QStringLiteral("othermodule"));
}

TEST(PluginContract, CreateInstanceGivesInterfacesOfOneObject)
{
    EXPECT_EQ(qvPlugInObject(), nullptr);
    void* a = reinterpret_cast<void*>(0x1);
    void* b = nullptr;
    ASSERT_EQ(createInstance(QStringLiteral("QViStartup"), &a), QVInterface::QViResultOk);
    ASSERT_EQ(createInstance(QStringLiteral("QViAppExec"), &b), QVInterface::QViResultOk);
    auto* startup = static_cast<QViStartup*>(a);
    auto* exec = static_cast<QViAppExec*>(b);
    // The two interface pointers differ in type and address, so both are cast back to TestObject
    // to compare the object itself.
    EXPECT_EQ(dynamic_cast<TestObject*>(startup), dynamic_cast<TestObject*>(exec));
    EXPECT_EQ(g_objectsAlive, 1);
    // Module reference + two handed out.
    EXPECT_EQ(qvPlugInObject()->refCount(), 3);
    startup->release();
    exec->release();
    // The module's own reference keeps the object alive, which is why startup may still be used
    // below and the next request finds the same object.
    EXPECT_EQ(qvPlugInObject()->refCount(), 1);
    void* again = nullptr;
    ASSERT_EQ(createInstance(QStringLiteral("QViStartup"), &again), QVInterface::QViResultOk);
    EXPECT_EQ(dynamic_cast<TestObject*>(static_cast<QViStartup*>(again)), dynamic_cast<TestObject*>(startup));
    static_cast<QViStartup*>(again)->release();
    EXPECT_EQ(g_objectsAlive, 1);
}

TEST(PluginContract, UnknownNameLeavesPointerNullAndObjectAlive)
{
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(createInstance(QStringLiteral("QViSettings"), &out), QVInterface::QViResultNotAvailable);
    // Unlike qvCreateInterface, createInstance clears the pointer when it fails.
    EXPECT_EQ(out, nullptr);
    ASSERT_NE(qvPlugInObject(), nullptr);
    EXPECT_EQ(qvPlugInObject()->refCount(), 1);
    EXPECT_EQ(g_objectsAlive, 1);
}

TEST(PluginContract, FactoryAnswersOneForEveryNameAndCountsNothing)
{
    QViClassFactory* f1 = getFactory();
    QViClassFactory* f2 = getFactory();
    ASSERT_NE(f1, nullptr);
    EXPECT_NE(f1, f2);
    for (const char* name : {"QViClassFactory", "QViUnknown", "QViStartup", "", "x"}) {
        void* out = reinterpret_cast<void*>(0x7);
        // A factory does not even answer to its own name, and it leaves the pointer alone.
        EXPECT_EQ(f1->queryInterface(QString::fromLatin1(name), &out), QVInterface::QViResultNotAvailable) << name;
        EXPECT_EQ(out, reinterpret_cast<void*>(0x7));
    }
    f1->addRef();
    f1->release();
    // One release more than addRef, yet f1 is used again below: the calls do not end its life.
    f1->release();
    void* out = nullptr;
    ASSERT_EQ(f1->createInstance(QStringLiteral("QViAppExec"), &out), QVInterface::QViResultOk);
    void* out2 = nullptr;
    ASSERT_EQ(f2->createInstance(QStringLiteral("QViAppExec"), &out2), QVInterface::QViResultOk);
    // Two separate factories, but one plug-in object behind them.
    EXPECT_EQ(out, out2);
    // Both references go back, so the count is again 1 for the next test.
    static_cast<QViAppExec*>(out)->release();
    static_cast<QViAppExec*>(out2)->release();
}

TEST(PluginContract, ObjectThatReachesZeroIsDestroyedAndRebuiltOnNextRequest)
{
    void* out = nullptr;
    ASSERT_EQ(createInstance(QStringLiteral("QViStartup"), &out), QVInterface::QViResultOk);
    // A plain pointer without a reference of its own, not to be used once the count reaches zero.
    QVPlugInObject* first = qvPlugInObject();
    auto* startup = static_cast<QViStartup*>(out);
    // The count goes from 2 to 1 here and to 0 with startup->release(), which destroys the object.
    first->refRelease(); // the module-wide reference, as only a library unload gives it back
    EXPECT_EQ(g_objectsAlive, 1);
    startup->release();
    EXPECT_EQ(g_objectsAlive, 0);
    EXPECT_EQ(qvPlugInObject(), nullptr);
    ASSERT_EQ(createInstance(QStringLiteral("QViStartup"), &out), QVInterface::QViResultOk);
    EXPECT_EQ(g_objectsAlive, 1);
    static_cast<QViStartup*>(out)->release();
}
