// A plug-in whose object cannot be built: createInstance answers 2 and tries again next time.
#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>

#include <gtest/gtest.h>

#include <new>

namespace {

// Counts constructor runs, which tells a real retry from a remembered failure.
int g_attempts = 0;

class FailingObject : public QViStartup, public QVPlugInObject {
public:
    FailingObject()
    {
        // Counted before the throw, since nothing after it runs.
        ++g_attempts;
        throw std::bad_alloc();
    }
    QV_PLUGIN_UNKNOWN
    QViResult queryInterfaceByName(const QString&, void**) override { return QVInterface::QViResultOk; }
    void registerTypes() override {}
    void selectionChanged() override {}
    void startupIdle() override {}
};

} // namespace

QV_PLUGIN_OBJECT(FailingObject)

TEST(PluginContract, ObjectThatCannotBeBuiltGivesResultTwo)
{
    // Starts non-null, so the null check below proves that the failed call cleared it.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(createInstance(QStringLiteral("QViStartup"), &out), QVInterface::QViResultCreateFailed);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(qvPlugInObject(), nullptr);
    EXPECT_EQ(getFactory()->createInstance(QStringLiteral("QViStartup"), &out), QVInterface::QViResultCreateFailed);
    // One attempt for each createInstance call. Asking qvPlugInObject in between must not start a
    // third.
    EXPECT_EQ(g_attempts, 2);
}
