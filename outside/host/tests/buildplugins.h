// The build's own list of its plug-ins, which the tables over every plug-in are driven by: a plug-in
// added later has a row or fails.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Modules the build makes for the tests of other parts, which no user loads.
inline const QStringList kTestModules = {"qvprobe", "qvprobe2", "qvfilesmodule", "qvfilesmodule2"};

// The plug-ins this build makes, as the build lists them (build/outside/host/plugins.txt, one target
// name a line, written once every folder is configured).
inline std::vector<std::string> buildPlugins()
{
    std::vector<std::string> plugins;
    QFile list(QStringLiteral(QV_BINARY_DIR "/outside/host/plugins.txt"));
    if (list.open(QIODevice::ReadOnly))
        for (const QString& name : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            plugins.push_back(name.toStdString());
    return plugins;
}
