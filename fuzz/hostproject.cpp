// Project files of the host: a project that loads and that the host would save is saved, loaded
// again and saved again: the second file must be the first byte for byte.
#include "fuzzsupport.h"

#include <qvhost/host.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_hostproject";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
    const QString path = QString::fromStdString(qvfuzz::privateDir() + "/project.xml");
    QVHost first;
    if (!first.loadProjectText(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)), path))
        return 0;
    const QByteArray saved = first.projectXml();
    if (saved.isEmpty())
        return 0; // a project the next open would refuse is not saved
    QVHost second;
    if (!second.loadProjectText(saved, path) || second.projectXml() != saved)
        std::abort(); // the saved project does not load back as it was saved
    return 0;
}
