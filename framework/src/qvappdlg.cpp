/*
 * Shared logic behind instrument dialogs. One class builds option pages, keyed by index 0 to 3,
 * and passes page operations on to them; the other reads and writes named execution parameters,
 * using the settings map when there is one and the application record otherwise. Copying between
 * widgets and settings is held back by a reentry guard and by flags. The free functions merge
 * default command options into a parameter text and list TAP combinations.
 */
#include "qvframework/qvappdlg.h"

#include "qvframework/qviapplication.h"
#include "qvframework/qvihost.h"
#include "qvframework/qvplugin.h"

#include <QRegularExpression>
#include <QSet>

#ifdef QV_FRAMEWORK_GUI
#include <QAbstractButton>
#include <QWidget>
#endif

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

// Pages are deleted while the instrument interface is still held. The member is emptied before
// release(), so code reached from that call finds no pointer to a released object.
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

QString InstrDlg::pageTitle(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral("TCK/Gang");
    case 1:
        return QStringLiteral("VORA");
    case 2:
        return QStringLiteral("Pod");
    case 3:
        return QStringLiteral("TAP");
    default:
        return QString();
    }
}

void InstrDlg::createPages(QWidget* owner, QTabWidget* tabWidget, int flags)
{
    // Without instrumentEx the method leaves before the deletion below, so existing pages stay in
    // place.
    if (!instrumentEx)
        return;
    qDeleteAll(optionPages);
    optionPages.clear();
    for (int index = 0; index <= 3; ++index) {
        QViOptionPage* page = instrumentEx->makeOptionPage(index, owner, flags);
        // An index without a page gets no map entry, so code that looks pages up must accept gaps
        // in 0 to 3.
        if (!page)
            continue;
        optionPages.insert(index, page);
        page->setDialog(this);
        page->addTo(tabWidget, pageTitle(index));
    }
}

void InstrDlg::appendPageOptions(QString& commandLine)
{
    // Ascending index fixes the order of the option text. value() gives null for an index that has
    // no page, and that index adds nothing.
    for (int index = 0; index <= 3; ++index)
        if (QViOptionPage* page = optionPages.value(index))
            commandLine += page->optionText();
}

bool InstrDlg::headerFlag28()
{
    constexpr std::uint32_t bit28 = 0x10000000u;
    // Once page 2 exists, its own settings block decides alone: a null block gives false, with no
    // fallback to the dialog's settings.
    if (optionPages.contains(2)) {
        QViOptionPage* pod = optionPages.value(2);
        const InstrSettings* own = pod ? pod->settingsBlock() : nullptr;
        return own && (static_cast<std::uint32_t>(own->header[0]) & bit28) != 0;
    }
    return (static_cast<std::uint32_t>(settings.header[0]) & bit28) != 0;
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
    // An instrument name that starts with "Preferred" is cut to that word, so "Preferred (abc)" is
    // stored as "Preferred" and execParam() resolves it anew at each read.
    const QString stored = key == kInstrumentName && value.startsWith(kPreferred) ? kPreferred : value;
    // With a map present the record is not written; the new map entry then hides the record's
    // value for this key in execParam().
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
    // An empty or "Preferred" name is replaced by the current preferred instrument. If the service
    // is not available, the stored text is returned unchanged.
    if (key == kInstrumentName) {
        QVService<QViInstrumentManip> manip;
        if (manip && (result.isEmpty() || result.startsWith(kPreferred)))
            result = manip->preferredInstrument(1);
    }
    return result;
}

void QVAppDlg::settingsToWidgetsGuarded()
{
    // Filling widgets can trigger handlers that ask for another fill; such a nested call ends here
    // instead of recursing.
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

void QVAppDlg::setAutoStore(QObject* object)
{
    autoStore = true;
#ifdef QV_FRAMEWORK_GUI
    if (auto* ok = qobject_cast<QWidget*>(buttonByName(object, QStringLiteral("btnOK"))))
        ok->setFocus();
#else
    (void)object;
#endif
}

void QVAppDlg::storeWhenAutoStore()
{
    // Two conditions must hold before anything is stored: autoStore here and ready in the called
    // method.
    if (autoStore)
        widgetsToSettingsWhenReady();
}

QObject* QVAppDlg::buttonByName(QObject* parent, const QString& name)
{
#ifdef QV_FRAMEWORK_GUI
    if (!parent)
        return nullptr;
    // Descendants in creation order, depth first, as the object tree holds them.
    const QList<QAbstractButton*> buttons = parent->findChildren<QAbstractButton*>(QString(), Qt::FindChildrenRecursively);
    // The match is exact and case-sensitive, and with duplicate names the first button in the list
    // wins.
    for (QAbstractButton* b : buttons)
        if (b->objectName() == name)
            return b;
#else
    (void)parent;
    (void)name;
#endif
    return nullptr;
}

bool QVAppDlg::clickButtonByName(QObject* parent, const QString& name)
{
#ifdef QV_FRAMEWORK_GUI
    if (auto* b = qobject_cast<QAbstractButton*>(buttonByName(parent, name))) {
        // click() does nothing on a disabled button, so true means that the button was found, not
        // that its action ran.
        b->click();
        return true;
    }
#else
    (void)parent;
    (void)name;
#endif
    return false;
}

void mergeDefaultOptions(const QStringList& defaults, QString& otherParams, bool& noLogo, bool* overrideVerboseLevel,
                         int* verboseLevel)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList tokens;
    if (!otherParams.isEmpty())
        tokens = otherParams.split(blanks);
    QSet<QString> present(tokens.cbegin(), tokens.cend());
    for (const QString& option : defaults) {
        // This is a substring test and comes first: a default with "-h" anywhere in it only sets
        // noLogo and is not added to the text.
        if (option.contains(QLatin1String("-h"))) {
            noLogo = true;
        } else if (overrideVerboseLevel && option.contains(QLatin1String("-v"))) {
            *overrideVerboseLevel = true;
            bool number = false;
            const int level = option.startsWith(QLatin1String("-v")) ? option.mid(2).toInt(&number, 10) : 0;
            // "-v3" gives level 3, while a plain "-v" sets the override but leaves the level
            // alone. The digit test refuses signed forms such as "-v-3", which toInt() would
            // accept.
            if (verboseLevel && number && option.size() > 2 && option.at(2).isDigit())
                *verboseLevel = level;
        } else if (!present.contains(option)) {
            // Defaults go behind the user's own options, without repeats: "-y -z" merged with
            // defaults "-x" and "-y" becomes "-y -z -x".
            tokens.append(option);
            present.insert(option);
        }
    }
    otherParams = tokens.isEmpty() ? QString() : tokens.join(QLatin1Char(' '));
}

QStringList gangTapSets()
{
    QStringList sets;
    // The set for a mask sits at index mask - 1, so the list runs "1", "2", "12", "3", "13"; mask
    // 5 has bits 0 and 2 and gives "13" at index 4.
    for (int mask = 1; mask <= 15; ++mask) {
        QString text;
        for (int tap = 1; tap <= 4; ++tap)
            if (mask & (1 << (tap - 1)))
                text += QString::number(tap);
        sets.append(text);
    }
    return sets;
}
