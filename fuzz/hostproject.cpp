// Project files of the host: a project that loads and that the host would save is saved, loaded
// again and saved again: the second file must be the first byte for byte. In a build with the
// plug-ins (QV_FUZZ_PLUGIN_DIR), the host loads the tool module plug-ins first, so that the
// <Module> elements of a project reach the modules' own readers (and their yes/no words). One
// host serves every input (a plug-in serves one host per process, and loading them is slow);
// each load replaces its project.
#include "fuzzsupport.h"

#include <qvhost/host.h>

#include <QByteArray>
#include <QString>
#ifdef QVHOST_WITH_GUI
#include <QApplication>
using Application = QApplication; // the plug-ins make their images as they load
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

#include <cstdlib>

namespace {

QVHost *host()
{
    static QVHost *one = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "fuzz_hostproject";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new Application(argc, argv);
        auto *h = new QVHost;
#ifdef QV_FUZZ_PLUGIN_DIR
        if (h->loadPlugins(QStringLiteral(QV_FUZZ_PLUGIN_DIR)) == 0)
            std::abort(); // a harness that was to reach the modules reaches none
#endif
        // The host makes its table of services on the first lookup, and modules look services up
        // while they go: one lookup here makes the table before the ending below is registered,
        // so that it outlives the host (and the plug-ins the host unloads).
        void *service = nullptr;
        if (h->service(QStringLiteral("QViVersion"), &service) == QVInterface::QViResultOk && service)
            static_cast<QVInterface::QViUnknown *>(service)->release();
        std::atexit([] { delete host(); });
        return h;
    }();
    return one;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QVHost &h = *host();
    const QString path = QString::fromStdString(qvfuzz::privateDir() + "/project.xml");
    if (!h.loadProjectText(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)), path))
        return 0;
    const QByteArray saved = h.projectXml();
    if (saved.isEmpty())
        return 0; // a project the next open would refuse is not saved
    if (!h.loadProjectText(saved, path) || h.projectXml() != saved)
        std::abort(); // the saved project does not load back as it was saved
    return 0;
}
