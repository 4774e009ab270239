// What the tests of the NAND flash program plug-in share: the host stand-in with the plug-in loaded
// into a small project (a NAND flash with a ready/busy pin and one without), over the cluster test
// plug-ins' host fixture.
#pragma once

#include "clustertestsupport.h"

#include <qvframework/qvmjob.h>

namespace nand {

using cluster::ModalAnswerer;

inline const cluster::Variant kNand{"zenpiko", "QVNANDFlashProgram", "AppNANDFlashProgramPI", "NAND Flash Program",
                                    "Kestrevane Plugin", true};
inline const char* const kModule = "zenpiko";

// Collects the lines a job's output view receives.
struct Lines : QVmOutputView {
    void append(const QString& text) override { lines.append(text); }
    QStringList lines;
};

class NandTest : public cluster::ClusterTest {
protected:
    // Loads the project fixture and the plug-in, and registers it.
    void loadNand(const QString& version = QStringLiteral("2.0.0.0.0"))
    {
        loadNandFixture(version);
        ASSERT_TRUE(host->loadPlugin(cluster::pluginPath(kModule))) << host->lastError().toStdString();
        ASSERT_EQ(host->registerModules(), 1);
        host->clearCalls();
    }
    void loadNandFixture(const QString& version)
    {
        QFile f(QStringLiteral(QV_SOURCE_DIR "/data/nand_project.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray xml = f.readAll();
        xml.replace("@VERSION@", version.toUtf8());
        ASSERT_TRUE(host->loadProjectText(xml, projectPath)) << host->lastError().toStdString();
    }
    QVNANDFlashProgram* addNand(const QString& id) { return addRecord<QVNANDFlashProgram>(id); }
    QVNANDFlashProgram* nandOf(const QString& id) { return dynamic_cast<QVNANDFlashProgram*>(host->record(id)); }
};

} // namespace nand
