// What the tests of the cluster test plug-ins share: the four plug-ins, a host stand-in that loads
// one of them, and the project fixture with boards, parts and the memory elements they offer.
#pragma once

#include <istorn/qvrecords.h>
#include <lisvard/qvapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>
#include <qvframework/qvmjob.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <ostream>

namespace cluster {

struct Variant {
    const char* module;
    const char* recordClass;
    const char* objectClass;
    const char* typeName;
    const char* caption;
    bool servesCreate;
};

inline const Variant kLogic{"dessup", "QVLogicTest", "AppLogicTestPI", "Logic Test", "Quistrel Plugin", true};
inline const Variant kMemory{"feylor", "QVMemoryTest", "AppMemoryTestPI", "Memory Test", "Dorsimm Plugin", true};
inline const Variant kFlash{"baltrim", "QVFlashTest", "AppFlashTestPI", "Flash Test", "Brenvale Plugin", true};
inline const Variant kCluster{"ravolt", "QVMemoryClusterTest", "AppMemoryPI", "Memory Cluster Test", "Halvoring Plugin",
                              false};
inline const Variant kAllVariants[] = {kLogic, kMemory, kFlash, kCluster};
// The NAND flash program plug-in shares the template's creation, persistence and generation.
inline const Variant kNand{"zenpiko", "QVNANDFlashProgram", "AppNANDFlashProgramPI", "NAND Flash Program",
                           "Kestrevane Plugin", true};
inline const Variant kCreatingVariants[] = {kLogic, kMemory, kFlash};

inline void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.module;
}
inline std::string variantName(const ::testing::TestParamInfo<Variant>& info)
{
    return info.param.module;
}

inline QString pluginPath(const char* module)
{
    return QStringLiteral(QV_BINARY_DIR "/plugins/lib%1.so").arg(QLatin1String(module));
}

// A prompter that also notes, for each message box, whether a wait cursor was left under the
// arrow cursor that the report shows with its box.
class CursorNotingPrompter : public QVScriptedPrompter {
public:
    int message(QWidget* parent, Icon icon, const QString& caption, const QString& text, int buttons,
                int defaultButton) override
    {
        bool wait = false;
        for (QList<QCursor> popped; QGuiApplication::overrideCursor() || !popped.isEmpty();) {
            if (const QCursor* c = QGuiApplication::overrideCursor()) {
                wait = wait || c->shape() == Qt::WaitCursor;
                popped.prepend(*c);
                QGuiApplication::restoreOverrideCursor();
                continue;
            }
            for (const QCursor& c : std::as_const(popped))
                QGuiApplication::setOverrideCursor(c);
            break;
        }
        waitCursorAtPrompt.append(wait);
        return QVScriptedPrompter::message(parent, icon, caption, text, buttons, defaultButton);
    }
    QList<bool> waitCursorAtPrompt;
};

// Answers every modal dialog that is shown while it lives: presses its "btnOK" (accept) or its
// "btnCancel" as soon as the dialog's own event loop runs, and notes the dialog's class and caption.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(bool accept) : m_accept(accept) { qApp->installEventFilter(this); }
    ~ModalAnswerer() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isModal()) {
            shown.append(QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char(':') + dialog->windowTitle());
            QPointer<QDialog> target(dialog);
            const bool accept = m_accept;
            QTimer::singleShot(0, this, [target, accept] {
                if (!target)
                    return;
                auto* button = target->findChild<QAbstractButton*>(accept ? QStringLiteral("btnOK") : QStringLiteral("btnCancel"));
                if (button)
                    button->click();
                else if (accept)
                    target->accept();
                else
                    target->reject();
            });
        }
        return false;
    }
    QStringList shown;

private:
    bool m_accept;
};

// Archive items as "<application>|<path>|<code>|<kind>".
inline QStringList describeArchive(const QvArchiveItemList& items)
{
    QStringList out;
    for (const QvArchiveItem& i : items)
        out.append(QStringLiteral("%1|%2|%3|%4").arg(i.applicationId, i.filePath).arg(i.code).arg(i.kind));
    return out;
}

// An empty file, with the folders above it.
inline void touchFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// A compiled-data folder in an application folder (ending in "/") with files at two levels, a link
// to a file and a link back to its parent folder (a loop). Returns the files the archive walk must
// list, in order.
inline QStringList makeCompiledDataFolder(const QString& appFolder)
{
    const QString root = appFolder + QStringLiteral("DaridoCompiledData");
    for (const char* file : {"/b.bsx", "/A.brc", "/Sub/x.dat", "/Sub/Deeper/y.dat", "/Zed/z.dat"})
        touchFile(root + QLatin1String(file));
    EXPECT_EQ(::symlink("A.brc", QFile::encodeName(root + QStringLiteral("/c-link.brc")).constData()), 0);
    EXPECT_EQ(::symlink("..", QFile::encodeName(root + QStringLiteral("/Sub/Loop")).constData()), 0);
    return {root + "/A.brc", root + "/b.bsx", root + "/c-link.brc", root + "/Sub/x.dat", root + "/Sub/Deeper/y.dat",
            root + "/Zed/z.dat"};
}

class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        projectPath = work.filePath(QStringLiteral("project"));
        host = std::make_unique<QVHost>();
    }
    void TearDown() override
    {
        if (host) {
            EXPECT_EQ(host->outstandingReferences(), 0) << "a host service or object was not released";
        }
        host.reset();
    }

    // Loads the project fixture (boards, parts, memory offers) and one plug-in, and registers it.
    void loadVariant(const Variant& v, const QString& version = QStringLiteral("2.0.0.0.0"))
    {
        loadFixture(version);
        ASSERT_TRUE(host->loadPlugin(pluginPath(v.module))) << host->lastError().toStdString();
        ASSERT_EQ(host->registerModules(), 1);
        host->clearCalls();
    }
    void loadFixture(const QString& version)
    {
        QFile f(QStringLiteral(QV_SOURCE_DIR "/data/cluster_project.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray xml = f.readAll();
        xml.replace("@VERSION@", version.toUtf8());
        ASSERT_TRUE(host->loadProjectText(xml, projectPath)) << host->lastError().toStdString();
    }

    // An interface of a module; the caller releases it.
    template <class T>
    T* iface(const char* module, const char* name)
    {
        void* p = nullptr;
        EXPECT_EQ(host->moduleInterface(QString::fromLatin1(module), QString::fromLatin1(name), &p), 0) << name;
        return static_cast<T*>(p);
    }
    // One reference of an interface for the scope of a test.
    template <class T>
    struct Held {
        explicit Held(T* iface) : p(iface) {}
        Held(Held&& o) noexcept : p(o.p) { o.p = nullptr; }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() { reset(); }
        void reset()
        {
            if (p)
                p->release();
            p = nullptr;
        }
        T* operator->() const { return p; }
        explicit operator bool() const { return p != nullptr; }
        T* p = nullptr;
    };
    template <class T>
    Held<T> held(const char* module, const char* name)
    {
        return Held<T>(iface<T>(module, name));
    }

    // The plug-in object as a QObject (the parent of its actions).
    QObject* pluginObject(const char* module)
    {
        auto actions = held<QViActions>(module, "QViActions");
        QAction* a = actions->action(QStringLiteral("Execute"));
        return a ? a->parent() : nullptr;
    }

    // Runs a plug-in object's OnExecFinish slot for a job; the viewer calls it made.
    QStringList finishJob(const char* module, QVmJob& job, int exitCode)
    {
        QObject* object = pluginObject(module);
        EXPECT_TRUE(object);
        const int before = int(host->viewerCalls().size());
        EXPECT_TRUE(QMetaObject::invokeMethod(object, "OnExecFinish", Qt::DirectConnection, Q_ARG(QVmJob*, &job),
                                              Q_ARG(QString, QString()), Q_ARG(int, exitCode)));
        QStringList calls;
        const QList<qvhost::ViewerCall> all = host->viewerCalls();
        for (int i = before; i < all.size(); ++i)
            calls.append(all[i].service + "::" + all[i].operation + "(" + all[i].arguments.join(",") + ")");
        return calls;
    }

    // Adds a test configuration holding a new record of a class; the record, or null.
    template <class Record>
    Record* addRecord(const QString& id)
    {
        host->createTestConfiguration(id);
        auto* record = new Record(id);
        if (!host->addRecord(id, record)) {
            record->release();
            return nullptr;
        }
        return record;
    }
    QVApplication* recordOf(const QString& id) { return dynamic_cast<QVApplication*>(host->record(id)); }

    // The calls a module made, without the "module: " prefix.
    QStringList callsOf(const char* module) const
    {
        const QString prefix = QString::fromLatin1(module) + QStringLiteral(": ");
        QStringList list;
        for (const QString& c : host->calls())
            if (c.startsWith(prefix))
                list.append(c.mid(prefix.size()));
        return list;
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir work;
    QString projectPath;
    std::unique_ptr<QVHost> host;
};

class ClusterVariantTest : public ClusterTest, public ::testing::WithParamInterface<Variant> {};

} // namespace cluster
