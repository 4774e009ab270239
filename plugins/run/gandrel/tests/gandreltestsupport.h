// What the flash runner tests share: the host stand-in with a small project, the plug-in gandrel
// loaded into it (or the record alone), SENTHIK fixtures written into a private folder, and the
// interfaces of the plug-in held for one test.
#pragma once

#include <runnertestsupport.h>

namespace gandrel {

using runnertest::writeFile;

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

class HostTest : public runnertest::RunnerHostTest {
protected:
    HostTest() : RunnerHostTest("gandrel") {}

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
};

} // namespace gandrel
