#include "qvframework/qvappdlg.h"

#include "qvframework/qviapplication.h"
#include "qvframework/qvihost.h"
#include "qvframework/qvplugin.h"

namespace {
const QString kInstrumentName = QStringLiteral("InstrumentName");
const QString kPreferred = QStringLiteral("Preferred");
} // namespace

InstrDlg::InstrDlg()
{
    void* p = nullptr;
    if (qvCreateInterface(QString::fromLatin1(QViInstrument::iid()), &p) == QVInterface::QViResultOk)
        instrument = static_cast<QViInstrument*>(p);
}

InstrDlg::~InstrDlg()
{
    qDeleteAll(optionPages);
    optionPages.clear();
    if (instrument) {
        QViInstrument* i = instrument;
        instrument = nullptr;
        i->release();
    }
}

void InstrDlg::initPages()
{
    for (QViOptionPage* page : std::as_const(optionPages))
        if (page)
            page->init();
}

void InstrDlg::reloadPages()
{
    for (QViOptionPage* page : std::as_const(optionPages))
        if (page)
            page->reload();
}

void InstrDlg::collectPages()
{
    for (QViOptionPage* page : std::as_const(optionPages))
        if (page)
            page->collect();
}

void InstrDlg::applyPages()
{
    for (QViOptionPage* page : std::as_const(optionPages))
        if (page)
            page->apply();
}

void InstrDlg::updatePages()
{
    for (QViOptionPage* page : std::as_const(optionPages))
        if (page)
            page->refresh();
}

QVAppDlg::QVAppDlg(QViApplication* record_, QVSettingsMap* settings_) : settingsMap(settings_), record(record_)
{
    if (record)
        instrumentApplicationId = record->getApplicationId();
}

QVAppDlg::~QVAppDlg() = default;

void QVAppDlg::setExecParam(const QString& key, const QString& value)
{
    if (key.isEmpty())
        return;
    const QString stored = key == kInstrumentName && value.startsWith(kPreferred) ? kPreferred : value;
    if (settingsMap)
        settingsMap->insert(key, stored);
    else if (record)
        record->setExecParamValue(key, stored);
}

QString QVAppDlg::execParam(const QString& key)
{
    if (key.isEmpty())
        return QString();
    QString result;
    if (settingsMap && settingsMap->contains(key))
        result = settingsMap->value(key);
    else if (record)
        result = record->execParamValue(key);
    if (key == kInstrumentName) {
        QVService<QViInstrumentManip> manip;
        if (manip && (result.isEmpty() || result.startsWith(kPreferred)))
            result = manip->preferredInstrument(1);
    }
    return result;
}

void QVAppDlg::settingsToWidgetsGuarded()
{
    if (inSettingsToWidgets)
        return;
    inSettingsToWidgets = true;
    settingsToWidgets();
    inSettingsToWidgets = false;
}

void QVAppDlg::widgetsToSettingsWhenReady()
{
    if (ready)
        widgetsToSettings();
}

QString QVAppDlg::fileNameForKind(const QString& name, int)
{
    return name;
}
