// What the flash runner tests share: the host stand-in with a small project, the plug-in gandrel
// loaded into it (or the record alone), SENTHIK fixtures written into a private folder, and the
// interfaces of the plug-in held for one test.
#pragma once

#include <lisvard/qvapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace gandrel {

inline QString pluginPath()
{
    return QStringLiteral(QV_BINARY_DIR "/plugins/libgandrel.so");
}

// A SENTHIK file with an include line and an operation description.
inline QByteArray senthikText(const char* include, const char* operation, const char* cls, const char* range,
                              const char* description)
{
    QByteArray text;
    if (include)
        text += QByteArray("INCLUDE \"") + include + "\"\n";
    text += "SYNTAX_VERSION 2.1\nDESIGN Board_A\nREVISION 3\nTEST FLASH_PROGRAM\n\nDATA\n";
    if (operation) {
        text += QByteArray("OPERATION ") + operation + "\n";
        if (cls)
            text += QByteArray("    CLASS ") + cls + "\n";
        if (range)
            text += QByteArray("    RANGE ") + range + "\n";
        if (description)
            text += QByteArray("    DESCRIPTION\n        ") + description + "\n    END_DESCRIPTION\n";
        text += "END_OPERATION\n";
    }
    text += "END_DATA\n";
    return text;
}

inline bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        projectPath = work.filePath(QStringLiteral("project"));
        QDir().mkpath(projectPath);
        liveAtStart = QVApplication::liveRecords();
        host = std::make_unique<QVHost>();
        loadProject(QStringLiteral("1.0.0.0.0"));
    }
    void TearDown() override
    {
        if (host) {
            EXPECT_EQ(host->outstandingReferences(), 0) << "a host service or object was not released";
        }
        __QViInstallCreateHook__(nullptr, nullptr);
        host.reset();
        EXPECT_EQ(QVApplication::liveRecords(), liveAtStart) << "a record was leaked";
    }
    void loadProject(const QString& version, const QByteArray& body = QByteArray())
    {
        const QByteArray xml = "<QVProject version=\"" + version.toUtf8() + "\">" + body + "</QVProject>";
        ASSERT_TRUE(host->loadProjectText(xml, projectPath)) << host->lastError().toStdString();
    }
    // The plug-in loaded and registered; the call log starts empty.
    void loadPlugin()
    {
        ASSERT_TRUE(host->loadPlugin(pluginPath())) << host->lastError().toStdString();
        ASSERT_EQ(host->registerModules(), 1);
        host->clearCalls();
    }
    // Test code that looks host services up as a plug-in does.
    void installHook() { __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc); }

    template <class T>
    struct Held {
        explicit Held(T* iface) : p(iface) {}
        Held(Held&& o) noexcept : p(o.p) { o.p = nullptr; }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held()
        {
            if (p)
                p->release();
        }
        T* operator->() const { return p; }
        T* get() const { return p; }
        explicit operator bool() const { return p != nullptr; }
        T* p = nullptr;
    };
    template <class T>
    Held<T> held(const char* name)
    {
        void* p = nullptr;
        EXPECT_EQ(host->moduleInterface(QStringLiteral("gandrel"), QString::fromLatin1(name), &p), 0) << name;
        return Held<T>(static_cast<T*>(p));
    }

    // A folder of the project with SENTHIK files and a GEN file named after it.
    QString flashFolder(const QString& name, const QList<QPair<QString, QByteArray>>& files, bool gen = true)
    {
        const QString folder = projectPath + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        for (const auto& f : files) {
            EXPECT_TRUE(writeFile(folder + QLatin1Char('/') + f.first, f.second));
        }
        if (gen) {
            EXPECT_TRUE(writeFile(folder + QLatin1Char('/') + name + QStringLiteral(".gen"), "GEN\n"));
        }
        return folder;
    }
    // Creates an application through the plug-in; the chosen id.
    QString create(const QString& base, const QString& folder, bool useCon = false)
    {
        auto creator = held<QViAppCreate>("QViAppCreate");
        QString id;
        const QString name = QFileInfo(folder).fileName();
        EXPECT_TRUE(creator->createApplication(base, QString(),
                                               {{QStringLiteral("SenthikFilePath"), folder},
                                                {QStringLiteral("GenFileName"), folder + QLatin1Char('/') + name + ".gen"},
                                                {QStringLiteral("UseConFile"), useCon ? "yes" : "no"}},
                                               &id));
        return id;
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir work;
    QString projectPath;
    std::unique_ptr<QVHost> host;
    QVScriptedPrompter prompter;
    int liveAtStart = 0;
};

} // namespace gandrel
