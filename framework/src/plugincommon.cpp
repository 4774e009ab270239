/*
 * Supplies the parts of a plug-in that do not depend on its kind: handing out interfaces by name,
 * walking the host's application records, listing files, wording a job's result and merging choice
 * lists. The record walks share one pattern: take the database service, read the count once, open
 * records by index and pass over those that do not open. Saving and the typed walk narrow these by
 * asking the host about the record's class name. Without a database the walks do nothing, and
 * saving and loading count that as success.
 */
#include "qvframework/qvplugincommon.h"

#include "qvframework/qvapp.h"

#include "qvframework/qvhelpers.h"
#include "qvframework/qvihost.h"
#include "qvframework/qviapplication.h"
#include "qvframework/qvmjob.h"
#include "qvframework/qvplugin.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>

#include <utility>

namespace {

// The caller gets a reference of its own and has to release it. For a null part no reference is
// taken and *out stays as it was.
QViResult handOutPart(QViUnknown* part, void** out)
{
    if (!part)
        return QVInterface::QViResultNotAvailable;
    part->addRef();
    *out = part;
    return QVInterface::QViResultOk;
}

// The long and the short spelling of one element and its attribute; saveApplicationsToProject
// picks one by the project version.
const QString kApplicationLong = QStringLiteral("application");
const QString kApplicationShort = QStringLiteral("A");
const QString kConfigLong = QStringLiteral("cfgID");
const QString kConfigShort = QStringLiteral("T");

} // namespace

// A plug-in offers an interface by filling in the matching member of parts; a known name with a
// null member answers just like an unknown name. On failure *out is not written, so the caller
// goes by the result or clears it first, as createInstance does.
QViResult queryPlugInInterface(const QVPlugInParts& parts, const QString& name, void** out)
{
    if (!out)
        return QVInterface::QViResultNotAvailable;
    const std::pair<const char*, QViUnknown*> byName[] = {
        {"QViAppExec", parts.exec},   {"QViAppSequence", parts.sequence}, {"QViAppCreate", parts.create},
        {"QViAppGen", parts.gen},     {"QViStartup", parts.startup},      {"QViActions", parts.actions},
        {"QViArchive", parts.archive}, {"QViDatabasePersist", parts.persist},
    };
    for (const auto& [interfaceName, part] : byName)
        if (name == QLatin1String(interfaceName))
            return handOutPart(part, out);
    return QVInterface::QViResultNotAvailable;
}

// Adds one child element for each record whose class belongs to the module moduleCaption and lets
// gen fill it. One failed save makes the result false but does not stop the others.
bool saveApplicationsToProject(QDomElement& section, const QString& moduleCaption, QViAppGen* gen, bool writeVersion,
                               const QString& configAttribute)
{
    QVService<QViDatabase> db;
    if (!db)
        return true;
    const QString projectVersion = db->projectVersion();
    const bool shortNames = projectUsesShortNames(projectVersion);
    bool result = true;
    const int count = db->applicationCount();
    for (int index = 0; index < count; ++index) {
        QVHeld<QViApplication> record;
        if (db->applicationAt(index, 0, record.out()) != 0 || !record)
            continue;
        QVService<QViTypeActions> types;
        if (!types ||
            types->typeProperty(record->getClassName(), QStringLiteral("moduleName")).toString() != moduleCaption)
            continue;
        QDomElement element = section.ownerDocument().createElement(shortNames ? kApplicationShort : kApplicationLong);
        // Short-name projects use T whatever configAttribute says; otherwise configAttribute wins
        // and cfgID stands in when it is empty.
        element.setAttribute(shortNames ? kConfigShort : configAttribute.isEmpty() ? kConfigLong : configAttribute,
                             record->getTestConfigId());
        section.appendChild(element);
        // The call stands left of && so that it still runs after an earlier failure; the other way
        // round, one failure would skip every later save. The element is in the section already,
        // so a failed save leaves it there.
        result = gen->saveApplication(record->getApplicationId(), element, QVProjectVersion(projectVersion)) && result;
    }
    // A section without children and attributes stays without a version.
    if (writeVersion && shortNames && compareVersion(projectVersion, versionStringToNumber(QStringLiteral("3.1.0.1"))) < 0 &&
        (section.hasChildNodes() || section.hasAttributes()))
        section.setAttribute(QStringLiteral("version"), versionText4(projectVersion));
    return result;
}

// Goes on after a failed child and remembers the failure. A comment or text node reaches gen as a
// null element, because toElement() gives one for it.
bool loadApplicationsFromProject(QDomElement& section, QViAppGen* gen)
{
    QVService<QViDatabase> db;
    if (!db)
        return true;
    bool result = true;
    for (QDomNode node = section.firstChild(); !node.isNull(); node = node.nextSibling())
        if (!gen->loadApplication(node.toElement(), db->databaseVersion()))
            result = false;
    return result;
}

// The record is held only around the call, so a callback that wants to keep it needs its own
// reference.
void forEachApplication(const std::function<void(QViApplication*)>& each)
{
    QVService<QViDatabase> db;
    if (!db)
        return;
    const int count = db->applicationCount();
    for (int index = 0; index < count; ++index) {
        QVHeld<QViApplication> record;
        if (db->applicationAt(index, 0, record.out()) == 0 && record)
            each(record.get());
    }
}

void forEachApplicationOfType(const QString& typeDisplayName, const std::function<void(QViApplication*)>& each)
{
    forEachApplication([&](QViApplication* record) {
        QVService<QViTypeActions> types;
        if (!types || types->typeName(record->getClassName()) != typeDisplayName)
            return;
        // Given back first, so that the type service is not held while the callback runs.
        types.reset();
        each(record);
    });
}

bool QVOperShowChoices::serves(const QString& key)
{
    return key == QLatin1String("Oper") || key == QLatin1String("Show");
}

// -1 means a key that is not served here, while 0 is a served key with an empty list;
// choiceValueCount relies on the difference.
int QVOperShowChoices::count(const QString& key) const
{
    if (key == QLatin1String("Oper"))
        return static_cast<int>(operTexts.size());
    if (key == QLatin1String("Show"))
        return static_cast<int>(showTexts.size());
    return -1;
}

bool QVOperShowChoices::text(const QString& key, int index, QString& text) const
{
    const QStringList* list = key == QLatin1String("Oper")   ? &operTexts
                              : key == QLatin1String("Show") ? &showTexts
                                                             : nullptr;
    if (!list || index < 0 || index >= list->size())
        return false;
    text = list->at(index);
    return true;
}

// The subdirectory narrows the first level only, since the recursion passes an empty one. With
// directory /p and subdirectory a, the files of /p come first, then those of /p/a and all below
// it, but none of /p/b.
void collectFilesRecursively(const QStringList& directories, const QString& filter, const QString& subdirectory,
                             QStringList& out)
{
    const QStringList filters{filter.isEmpty() ? QStringLiteral("*") : filter};
    for (const QString& directory : directories) {
        QDir dir(directory);
        if (!dir.exists())
            continue;
        const QStringList files = dir.entryList(filters, QDir::Files);
        for (const QString& file : files)
            out.append(QDir::toNativeSeparators(QDir::cleanPath(directory + QLatin1Char('/') + file)));

        QStringList below;
        if (!subdirectory.isEmpty()) {
            const QString path = QDir::cleanPath(directory + QLatin1Char('/') + subdirectory);
            // Links are not followed here or below, because one that points upwards would make the
            // recursion endless.
            if (!QFileInfo(path).isSymLink())
                below.append(QDir::toNativeSeparators(path));
        } else {
            const QStringList subdirectories = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
            for (const QString& sub : subdirectories)
                below.append(QDir::toNativeSeparators(QDir::cleanPath(directory + QLatin1Char('/') + sub)));
        }
        if (!below.isEmpty())
            collectFilesRecursively(below, filter, QString(), out);
    }
}

// The low four bits of the exit code choose the verdict: 0x21 gives 1 and reads as failed, 0x20
// gives 0 and reads as passed, -1 gives 15 and lands in the default case.
QStringList testResultLines(const QString& firstWord, int exitCode, int jobState, const QVResultTranslate& tr)
{
    const bool flash = firstWord == QLatin1String("Flash");
    QStringList lines;
    switch (exitCode & 0xF) {
    case 0: lines << (flash ? tr("Flash Execution Passed", nullptr) : tr("Test Execution Passed", nullptr)); break;
    case 1: {
        lines << (flash ? tr("Flash Execution Failed", nullptr) : tr("Test Execution Failed", nullptr));
        QString taps;
        const int count = failingTapList(exitCode, taps);
        if (count >= 2)
            lines << tr("Failing TAPs: %1", "%1 = TAP Number").arg(taps);
        else if (count == 1)
            lines << tr("Failing TAP: %1", "%1 = TAP Number").arg(taps);
        break;
    }
    case 3:
        lines << (flash ? tr("Flash application compiled, warnings found", nullptr)
                        : tr("Test application compiled, warnings found", nullptr));
        break;
    default:
        // The job state counts only here, so a cancelled job that ended with code 0, 1 or 3 still
        // gets the text of that code.
        if (jobState == QVmJob::StateCancelled)
            lines << tr("Execution Cancelled", nullptr);
        else
            lines << (flash ? tr("Flash Execution Error", nullptr) : tr("Test Execution Error", nullptr));
        break;
    }
    return lines;
}

// The qualified call takes QVApp's own list even if app overrides the method, so an override can
// call this function without recursing into itself.
int choiceValueCount(const QVOperShowChoices& choices, QVApp& app, const QString& key)
{
    const int count = choices.count(key);
    return count >= 0 ? count : app.QVApp::settingValueCount(key);
}

QString choiceValueText(const QVOperShowChoices& choices, QVApp& app, const QString& key, int index)
{
    QString text;
    return choices.text(key, index, text) ? text : app.QVApp::settingValueText(key, index);
}
