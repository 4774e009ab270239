#include "appflashtestpi.h"

QV_PLUGIN_OBJECT(AppFlashTestPI)

namespace {

QVTestVariant flashTestVariant()
{
    QVTestVariant v;
    v.typeDisplayName = QStringLiteral("Flash Test");
    v.typeIconName = QStringLiteral("APflashTest.png");
    v.moduleCaption = QStringLiteral("Brenvale Plugin");
    v.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    v.wizard = QStringList{QStringLiteral("Memory Elements")};
    v.wizardModify = QStringList{QStringLiteral("Memory Elements"), QStringLiteral("Pin Assignment"),
                                 QStringLiteral("Pin Follow Assignment")};
    v.deviceOptionsType = 4;
    v.propertyOrder = QStringList{QStringLiteral("Wizard"),        QStringLiteral("WizardModify"),
                                  QStringLiteral("Category"),      QStringLiteral("moduleName"),
                                  QStringLiteral("WizardVersion"), QStringLiteral("CreateMultiple"),
                                  QStringLiteral("DeviceOptionsType")};
    v.archiveList = QVTestVariant::SenthikFileList;
    return v;
}

const QString kShow = QStringLiteral("Show");
const QString kOper = QStringLiteral("Oper");

} // namespace

AppFlashTestPI::AppFlashTestPI() : QObject(nullptr), QVTestPlugIn(this, flashTestVariant())
{
    createActions();
}

AppFlashTestPI::~AppFlashTestPI()
{
    deletePages();
    deleteGenerationDialog();
}

int AppFlashTestPI::settingValueCount(const QString& key)
{
    if (key == kOper)
        return static_cast<int>(operTexts.size());
    if (key == kShow)
        return static_cast<int>(showTexts.size());
    return QVApp::settingValueCount(key);
}

QString AppFlashTestPI::settingValueText(const QString& key, int index)
{
    if (key == kOper && index >= 0 && index < operTexts.size())
        return operTexts[index];
    if (key == kShow && index >= 0 && index < showTexts.size())
        return showTexts[index];
    return QVApp::settingValueText(key, index);
}

bool AppFlashTestPI::hasSettingValues(const QString& key)
{
    return key == kOper || key == kShow;
}
