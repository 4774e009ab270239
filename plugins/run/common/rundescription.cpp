/*
 * Sets all keys on one CIniFile and writes it once at the end, so the result of that write is what
 * the caller gets. The failure text is made by a separate function, which a caller asks for
 * itself.
 */
#include "rundescription.h"

#include <inifile.h>

#include <QCoreApplication>

bool writeRunDescription(const QString& fileName, const QString& action, const QStringList& devices,
                         const QStringList& includedProcs, const QStringList& excludedProcs)
{
    CIniFile ini(fileName);
    const QString operation = QStringLiteral("isc_operation");
    const QString procedures = QStringLiteral("procedures");
    ini.setValue(operation, QStringLiteral("action"), action);
    ini.setValue(operation, QStringLiteral("devices"), devices.join(QLatin1Char(',')));
    // Written ahead of the loops, so it has to add up both lists: two included and one excluded
    // give 3, matching proc1 to proc3.
    ini.setValue(procedures, QStringLiteral("procs"), QString::number(includedProcs.size() + excludedProcs.size()));
    int n = 0;
    for (const QString& proc : includedProcs) {
        ++n;
        ini.setValue(procedures, QStringLiteral("proc%1").arg(n), proc);
        ini.setValue(procedures, QStringLiteral("type%1").arg(n), QStringLiteral("included"));
    }
    for (const QString& proc : excludedProcs) {
        // n runs on from the included loop; starting again at 1 would reuse the keys proc1 and
        // type1.
        ++n;
        ini.setValue(procedures, QStringLiteral("proc%1").arg(n), proc);
        ini.setValue(procedures, QStringLiteral("type%1").arg(n), QStringLiteral("excluded"));
    }
    return ini.write(CIniFile::Style::Sorted);
}

QString runDescriptionWriteFailedText(const QString& fileName)
{
    return QCoreApplication::translate("QVRunDescription", "Cannot write run description file '%1'").arg(fileName);
}
