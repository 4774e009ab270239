#include "appflashplayerpi.h"

#include "appflashplayer.h"
#include "qvappflashplayerelementswizard.h"

#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <rembrik/qvfile.h>

#include <QDir>
#include <QDomElement>

#include <new>

QV_PLUGIN_OBJECT(AppFlashPlayerPI)

const QString AppFlashPlayerPI::kModuleCaption = QStringLiteral("Application Flash Runner Plugin");

namespace {

const QString kImageLoad = QStringLiteral("ImageLoadFileName");
const QString kImage = QStringLiteral("ImageFileName");

// Sets "ImageLoadFileName" to value, and "ImageFileName" too when both were the same.
void setImageNames(QViApplication* record, const QString& value, bool same)
{
    record->setExecParamValue(kImageLoad, value);
    if (same)
        record->setExecParamValue(kImage, value);
}

using FlashRecord = QVRunnerRecord<AppFlashPlayer>;

} // namespace

AppFlashPlayerPI::AppFlashPlayerPI()
    : QObject(nullptr), QVRunnerPlugIn(this, kModuleCaption, QStringLiteral(":/" QV_RUNNER_MODULE "/images/"))
{
    createActions();
    generationPage = new QVAppFlashPlayerElementsWizard(this);
}

AppFlashPlayerPI::~AppFlashPlayerPI()
{
    deleteGenerationDialog();
}

void AppFlashPlayerPI::registerTypes()
{
    registerRunnerTypeOf<AppFlashPlayer>(QStringLiteral("Flash Runner"), QStringLiteral("APflashRunner.png"));
}

QWidget* AppFlashPlayerPI::createWidget(const QString& id)
{
    if (id == QLatin1String("settings"))
        return new (std::nothrow) QVAppFlashPlayerElementsWizard(this);
    return nullptr;
}

// ---- project document -----------------------------------------------------------------------

bool AppFlashPlayerPI::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    // A restored archive keeps the image file relative to the application.
    return loadRunnerApplication<AppFlashPlayer>(element, version, [](AppFlashPlayer* record) {
        if (isLoadFromArchiverOld()) {
            const QString stored = record->execParamValue(kImageLoad);
            const bool same = stored == record->execParamValue(kImage);
            QString converted = record->convertFileNameAtLoadToAbsolutePathOldStyle(stored);
            if (converted != stored) {
                converted = record->convertFileNameRelativeProjectPathToRelativeApplicationPath(converted);
                setImageNames(record, converted, same);
            }
        }
    });
}

bool AppFlashPlayerPI::saveApplication(const QString& applicationId, QDomElement& element,
                                       const QVProjectVersion& version)
{
    FlashRecord flash(applicationId);
    AppFlashPlayer* record = flash.get();
    if (!record)
        return false;

    if (isSaveAsFromArchiverNew()) {
        const QString current = record->execParamValue(kImageLoad);
        const bool same = current == record->execParamValue(kImage);
        const QString image = record->getImageLoadFileName();
        const QString absolute = record->convertFileNameAtArchiveToAbsolutePath(image);
        QString archived;
        if (absolute.isEmpty()) {
            archived = absolute;
        } else {
            const QString gen =
                record->convertFileNameAtArchiveToAbsolutePath(record->getGenFileName(AppFlashPlayer::Absolute));
            QString relative;
            if (QVFile::convertFileNameRelativeToPath(absolute, QFileInfo(gen).path(), relative))
                archived = QDir::toNativeSeparators(QDir::cleanPath(relative));
            else
                archived = record->convertFileNameAtArchiveToRelativeApplicationPath(image);
        }
        if (QDir::isAbsolutePath(archived) && QDir::isAbsolutePath(current)) {
            QString inside;
            if (QVFile::stripPathFromFileName(current, record->getApplicationFolder(true), inside))
                archived = inside;
            else
                archived = QFileInfo(archived).fileName();
        }
        setImageNames(record, archived, same);
        const bool result = record->saveApplication(element, version);
        setImageNames(record, current, same);
        return result;
    }
    if (isSaveAsFromArchiverOld()) {
        const QString current = record->execParamValue(kImageLoad);
        const bool same = current == record->execParamValue(kImage);
        setImageNames(record, record->getImageLoadFileName(), same);
        const bool result = record->saveApplication(element, version);
        setImageNames(record, current, same);
        return result;
    }
    return record->saveApplication(element, version);
}

// ---- creation and settings ------------------------------------------------------------------

bool AppFlashPlayerPI::createApplication(const QString& name, const QString&, const QVSettingsMap& keys,
                                         QString* createdName)
{
    QVService<QViDatabase> db;
    if (!db)
        return false;
    const QString chosen = unusedTestConfigurationId(db.get(), name);
    if (createdName)
        *createdName = chosen;

    const QString senthikPath = keys.value(QStringLiteral("SenthikFilePath"));
    const QString genFile = keys.value(QStringLiteral("GenFileName"));
    const bool useConFile = keys.value(QStringLiteral("UseConFile")) == QLatin1String("yes");
    if (senthikPath.isEmpty() || genFile.isEmpty())
        return false;

    auto* record = new AppFlashPlayer(chosen, nullptr);
    record->senthikPath = QDir::toNativeSeparators(senthikPath);
    record->genFile = QDir::toNativeSeparators(genFile);
    record->setExecParamValue(QStringLiteral("UseDefaultsCtrl"), QStringLiteral("yes"));
    record->setExecParamValue(QStringLiteral("UseDefaultsPod"), QStringLiteral("yes"));
    record->setExecParamValue(QStringLiteral("UseDefaultsTap"), QStringLiteral("yes"));
    if (useConFile)
        record->flags |= AppFlashPlayer::kUseConFile;
    else
        record->flags &= ~AppFlashPlayer::kUseConFile;
    if (!addToNewTestConfiguration(db.get(), chosen, record))
        return false;
    record->createFileStructure();
    record->scanSenthikFiles();
    record->createSenthikFileList();
    return true;
}

bool AppFlashPlayerPI::setApplicationValue(const QString& applicationId, const QString&, const QString& key,
                                           const QString& value)
{
    FlashRecord flash(applicationId);
    AppFlashPlayer* record = flash.get();
    if (!record)
        return false;
    if (key == QLatin1String("GenFileName") || key == QLatin1String("SenthikFilePath")) {
        (key == QLatin1String("GenFileName") ? record->genFile : record->senthikPath) = QDir::toNativeSeparators(value);
        // A new folder has other SENTHIK files (and include files) than the old one.
        record->scanSenthikFiles();
    } else if (key == QLatin1String("UseConFile")) {
        if (value == QLatin1String("yes"))
            record->flags |= AppFlashPlayer::kUseConFile;
        else
            record->flags &= ~AppFlashPlayer::kUseConFile;
    } else {
        return false;
    }
    record->createSenthikFileList();
    return true;
}

QString AppFlashPlayerPI::applicationValue(const QString& applicationId, const QString&, const QString& key)
{
    FlashRecord flash(applicationId);
    AppFlashPlayer* record = flash.get();
    if (!record)
        return QString();
    if (key == QLatin1String("GenFileName"))
        return record->getGenFileName(AppFlashPlayer::Absolute);
    if (key == QLatin1String("SenthikFilePath"))
        return record->getApplicationFolder(true);
    if (key == QLatin1String("UseConFile"))
        return record->usesConFile() ? QStringLiteral("yes") : QStringLiteral("no");
    return QString();
}

// ---- archive --------------------------------------------------------------------------------

void AppFlashPlayerPI::appendArchiveItems(QvArchiveItemList& items, AppFlashPlayer* record)
{
    const QString id = record->getApplicationId();
    const int location = isSaveAsFromArchiverOld() ? 1000 : 2000;
    auto add = [&](const QString& path, int code, int kind) { items.append(QvArchiveItem(id, path, code, kind)); };

    for (int i = 0; i < record->includeFiles.size(); ++i)
        add(record->includeFileAt(i, AppFlashPlayer::Absolute), location, 1);
    add(record->getGenFileName(AppFlashPlayer::Absolute), location, 1);
    if (const QString image = record->getImageLoadFileName(); !image.isEmpty())
        add(image, 1000, 1);
    add(record->getConFileName(AppFlashPlayer::Absolute), location, 5);
    add(record->getAdxFileName(true), location, 5);
    add(record->getIocFileName(true), location, 5);
    add(record->getIoxFileName(true), location, 5);
    add(record->getXRefFileName(true), location, 5);
    add(record->getInfraXRefFileName(true), location, 5);

    appendRunnerFolderItems(items, id, record->getFilePath(), location);

    for (auto it = record->getAplFileListConstBegin(); it != record->getAplFileListConstEnd(); ++it) {
        add(it->getFileName(true), location, 1);
        add(it->getFileName(QStringLiteral("bsx"), true), location, 5);
        add(it->getFileName(QStringLiteral("cnn"), true), location, 5);
    }
}

QvArchiveItemList AppFlashPlayerPI::archiveFiles(bool)
{
    QvArchiveItemList items;
    forEachApplicationOfType(QStringLiteral("Flash Runner"), [&](QViApplication* record) {
        if (auto* flash = dynamic_cast<AppFlashPlayer*>(record))
            appendArchiveItems(items, flash);
    });
    return items;
}
