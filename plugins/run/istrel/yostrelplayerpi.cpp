#include "yostrelplayerpi.h"

#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>

#include <QDir>
#include <QFileInfo>

#include <functional>

using QVBuild::QVYostrelRecord;

#ifdef QV_YOSTREL_JEDEC
using QVYostrelPlugIn = AppYOSTRELJedecPlayerPI;
QV_PLUGIN_OBJECT(AppYOSTRELJedecPlayerPI)
const QString AppYOSTRELJedecPlayerPI::kModuleCaption = QStringLiteral("Application YOSTREL Jedec Runner Plugin");
#else
using QVYostrelPlugIn = AppYOSTRELSvfPlayerPI;
QV_PLUGIN_OBJECT(AppYOSTRELSvfPlayerPI)
const QString AppYOSTRELSvfPlayerPI::kModuleCaption = QStringLiteral("Application YOSTREL Svf Runner Plugin");
#endif

namespace {

using YostrelRecord = QVRunnerRecord<QVYostrelRecord>;

void setUseConFile(QVYostrelRecord* record, bool on)
{
    if (on)
        record->extra |= QVYostrelRecord::kUseConFile;
    else
        record->extra &= ~QVYostrelRecord::kUseConFile;
}

void forEachYostrelRecord(const std::function<void(QVYostrelRecord*)>& each)
{
    forEachApplication([&](QViApplication* record) {
        if (auto* runner = dynamic_cast<QVYostrelRecord*>(record))
            each(runner);
    });
}

// A test configuration id becomes folders of the project: one path component only.
bool isOneFolderName(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\'));
}

} // namespace

QVYostrelPlugIn::
#ifdef QV_YOSTREL_JEDEC
    AppYOSTRELJedecPlayerPI()
#else
    AppYOSTRELSvfPlayerPI()
#endif
    : QObject(nullptr), QVRunnerPlugIn(this, kModuleCaption, QStringLiteral(":/" QV_RUNNER_MODULE "/images/"))
{
    // The generation dialog and its page come with the run's dialogs (generationDialog and
    // generationPage stay null until then; the skeleton deletes them with the object).
    createActions();
}

QVYostrelPlugIn::
#ifdef QV_YOSTREL_JEDEC
    ~AppYOSTRELJedecPlayerPI()
#else
    ~AppYOSTRELSvfPlayerPI()
#endif
{
    deleteGenerationDialog();
}

void QVYostrelPlugIn::registerTypes()
{
#ifdef QV_YOSTREL_JEDEC
    registerRunnerTypeOf<QVYostrelRecord>(QStringLiteral("YOSTREL Jedec Runner"), QStringLiteral("APyostrelJedecRunner.png"),
                                          QStringLiteral("settings"));
#else
    registerRunnerTypeOf<QVYostrelRecord>(QStringLiteral("YOSTREL Svf Runner"), QStringLiteral("APyostrelSvfRunner.png"),
                                          QStringLiteral("SVF targets"));
#endif
}

// ---- project document -----------------------------------------------------------------------

bool QVYostrelPlugIn::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    return loadRunnerApplication<QVYostrelRecord>(element, version);
}

bool QVYostrelPlugIn::saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version)
{
    YostrelRecord runner(applicationId);
    return runner.get() && runner.get()->saveApplication(element, version);
}

// ---- creation and values --------------------------------------------------------------------

bool QVYostrelPlugIn::createApplication(const QString& name, const QString&, const QVSettingsMap& keys,
                                        QString* createdName)
{
    QVService<QViDatabase> db;
    if (!db || !isOneFolderName(name))
        return false;
    const QString chosen = unusedTestConfigurationId(db.get(), name);
    if (createdName)
        *createdName = chosen;

    const QString yostrel = keys.value(QStringLiteral("YostrelFileName"));
    const QString gen = keys.value(QStringLiteral("GenFileName"));
    const bool useCon = keys.value(QStringLiteral("UseConFile")) == QLatin1String("yes");
#ifdef QV_YOSTREL_JEDEC
    const QString family = keys.value(QStringLiteral("FamilyId"));
    const QString familyName = keys.value(QStringLiteral("FamilyIdStr"));
    if (gen.isEmpty() || yostrel.isEmpty() || family.isEmpty() || familyName.isEmpty())
        return false;
#else
    if (gen.isEmpty() || yostrel.isEmpty())
        return false;
#endif
    auto* record = new QVYostrelRecord(chosen, nullptr);
    record->famId = QStringLiteral("11");
    record->yostrelFile = QDir::toNativeSeparators(yostrel);
    record->genFile = QDir::toNativeSeparators(gen);
#ifdef QV_YOSTREL_JEDEC
    record->famId = family;
    record->famIdString = familyName;
#endif
    record->resolveDataReference();
    record->setExecParamValue(QStringLiteral("UseDefaultsCtrl"), QStringLiteral("yes"));
    record->setExecParamValue(QStringLiteral("UseDefaultsPod"), QStringLiteral("yes"));
    record->setExecParamValue(QStringLiteral("UseDefaultsTap"), QStringLiteral("yes"));
    setUseConFile(record, useCon);
    if (!addToNewTestConfiguration(db.get(), chosen, record))
        return false;
    record->createFileStructure();
    record->createSenthikFileList();
    return true;
}

bool QVYostrelPlugIn::setApplicationValue(const QString& applicationId, const QString&, const QString& key,
                                          const QString& value)
{
    YostrelRecord runner(applicationId);
    QVYostrelRecord* record = runner.get();
    if (!record)
        return false;
#ifdef QV_YOSTREL_JEDEC
    if (key == QLatin1String("FamilyId")) {
        record->famId = value;
    } else if (key == QLatin1String("FamilyIdStr")) {
        record->famIdString = value;
    } else
#endif
        if (key == QLatin1String("GenFileName")) {
        record->genFile = QDir::toNativeSeparators(value);
#ifdef QV_YOSTREL_JEDEC
        // The JEDEC runner's JRF file follows the GEN file.
        record->resolveDataReference();
#endif
    } else if (key == QLatin1String("YostrelFileName")) {
        record->yostrelFile = QDir::toNativeSeparators(value);
        // The data file follows the program, as at creation.
        record->resolveDataReference();
    } else if (key == QLatin1String("UseConFile")) {
        setUseConFile(record, value == QLatin1String("yes"));
    } else {
        return false;
    }
    record->createSenthikFileList();
    return true;
}

QString QVYostrelPlugIn::applicationValue(const QString& applicationId, const QString&, const QString& key)
{
    YostrelRecord runner(applicationId);
    QVYostrelRecord* record = runner.get();
    if (!record)
        return QString();
    if (key == QLatin1String("GenFileName"))
        return record->getGenFileName(QVYostrelRecord::AbsolutePath);
    if (key == QLatin1String("YostrelFileName"))
        return record->getYostrelFileName(QVYostrelRecord::AbsolutePath);
#ifdef QV_YOSTREL_JEDEC
    if (key == QLatin1String("FamilyId"))
        return record->famId;
    if (key == QLatin1String("FamilyIdStr"))
        return record->famIdString;
#endif
    if (key == QLatin1String("UseConFile"))
        return record->usesConFile() ? QStringLiteral("yes") : QStringLiteral("no");
    return QString();
}

// ---- archive --------------------------------------------------------------------------------

void QVYostrelPlugIn::appendArchiveItems(QvArchiveItemList& items, QVYostrelRecord* record)
{
    using R = QVYostrelRecord;
    const QString id = record->getApplicationId();
    const bool archiveNew = isSaveAsFromArchiverNew();
    const int location = isSaveAsFromArchiverOld() ? 1000 : 2000;
    auto add = [&](const QString& path, int code, int kind) { items.append(QvArchiveItem(id, path, code, kind)); };
    auto addIfSet = [&](const QString& path, int code, int kind) {
        if (!path.isEmpty())
            add(path, code, kind);
    };
    addIfSet(record->getYostrelFileName(R::AbsolutePath), location, 1);
    addIfSet(record->getGenFileName(R::AbsolutePath), location, 1);
    const QString data = record->getDataFileName(R::AbsolutePath);
    addIfSet(data, 1000, 1);
    const QString jrf = record->getJrfFileName(R::AbsolutePath);
    // An archive under a new name carries a JRF file; one written here is removed when it is done.
    if (archiveNew && !jrf.isEmpty() && !QFileInfo::exists(jrf))
        record->writeJrfFile(true);
    addIfSet(jrf, location, archiveNew ? 1 : 5);
#ifdef QV_YOSTREL_JEDEC
    addIfSet(record->extractFileNameFromFile(data, QStringLiteral("jdb")), location, 5);
#else
    addIfSet(record->extractFileNameFromFile(data, QStringLiteral("jpf")), location, 5);
    addIfSet(record->extractFileNameFromFile(data, QStringLiteral("seq")), location, 5);
#endif
    addIfSet(record->getConFileName(R::AbsolutePath), location, 5);
    addIfSet(record->getAdxFileName(true), location, 5);
    addIfSet(record->getIocFileName(true), location, 5);
    addIfSet(record->getIoxFileName(true), location, 5);
    addIfSet(record->getXRefFileName(true), location, 5);
    addIfSet(record->getInfraXRefFileName(true), location, 5);
    const QString folder = record->getFilePath();
    appendRunnerRunItems(items, id, folder, location);
    const QString yostrel = record->getYostrelFileName(R::AbsolutePath);
    add(record->extractFileNameFromFile(yostrel, QStringLiteral("bmk")), location, 5);
#ifdef QV_YOSTREL_JEDEC
    add(record->extractFileNameFromFile(yostrel, QStringLiteral("pat")), location, 5);
#endif
    appendRunnerInstrumentItems(items, id, folder);
}

QvArchiveItemList QVYostrelPlugIn::archiveFiles(bool)
{
    QvArchiveItemList items;
    forEachYostrelRecord([&](QVYostrelRecord* record) { appendArchiveItems(items, record); });
    return items;
}

bool QVYostrelPlugIn::archiveOperation6()
{
    forEachYostrelRecord([](QVYostrelRecord* record) { record->writeSaveAsJrfFile(); });
    return true;
}
