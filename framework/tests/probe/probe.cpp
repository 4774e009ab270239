/*
 * Serves a host through one object that answers to eight interface names and works on the
 * application records in the host's database. Operations look up the host services they need, give
 * up or skip the step when one is missing, and let the local holders drop the references on
 * return. Records are created or loaded here and then handed to a test configuration, which keeps
 * them. Execution turns a record's parameters into a job, whose signals come back to the same
 * object and end as log lines. With a GUI there are also two pages, made on request by id.
 */
#include "probe.h"

#include <QDomDocument>
#include <QDomElement>

#ifdef QV_WITH_GUI
#include <qvframework/qvappiopinsdialog.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#endif

#ifndef PROBE_MODULE
// The build can define another name to get a second module from the same source. It has to be a
// string literal, because kModule wraps it in QStringLiteral.
#define PROBE_MODULE "qvprobe"
#endif

QV_PLUGIN_OBJECT(ProbePI)

#ifdef QV_WITH_GUI
namespace {
// The framework's I/O pins page with a settings block of its own: values per TAP, TAP 1 writing
// 0b0101/0b0011 and reading, TAP 2 writing, so that every control is shown and enabled.
class ProbeIOPinsPage : public QVAppIOPinsDialog {
public:
    // The block is filled first and handed to the page afterwards, so the page finds complete
    // values when showAllTapsState runs.
    ProbeIOPinsPage() : QVAppIOPinsDialog(nullptr, "m_pIOPinsPage")
    {
        // The flag is added with |= so that the other bits of the header word keep their defaults.
        m_block.header[0] |= static_cast<std::int32_t>(qvio::HeaderIoPerTap);
        m_block.tap[0].word[qvio::WordFlags] = static_cast<std::int32_t>(qvio::TapWriteIo | qvio::TapReadIo);
        // The page shows these numbers in binary: 5 as 0b0101, 3 as 0b0011, 1 as 0b0001 and 31 as
        // 0b11111. The GUI test compares those texts.
        m_block.tap[0].word[qvio::WordWriteControl] = 5;
        m_block.tap[0].word[qvio::WordWriteData] = 3;
        m_block.tap[0].word[qvio::WordReadControl] = 1;
        m_block.tap[0].word[qvio::WordReadData] = 31;
        // Index 1 is TAP 2, as the array counts from zero.
        m_block.tap[1].word[qvio::WordFlags] = static_cast<std::int32_t>(qvio::TapWriteIo);
        setTapSettings(&m_block);
        setMaxTaps(4);
        showAllTapsState();
    }

private:
    // A member and not a local of the constructor, because the page is given its address.
    InstrSettings m_block;
};
} // namespace
#endif

namespace {
const QString kModule = QStringLiteral(PROBE_MODULE);
}

ProbePI::ProbePI()
{
    // A temporary record is built just to ask for its class name. The key registered with the host
    // is thus the same string that archiveFiles and save compare records with.
    m_typeKey = ProbeRecord().getClassName();
}

ProbePI::~ProbePI() = default;

// Each cast matters: with several base classes every interface has its own address inside the
// object, and the caller turns the void pointer straight back into the interface it named. A new
// interface needs a branch here or nobody can reach it.
QViResult ProbePI::queryInterfaceByName(const QString& name, void** out)
{
    if (name == QLatin1String("QViArchive"))
        return handOut(static_cast<QViArchive*>(this), out);
    if (name == QLatin1String("QViStartup"))
        return handOut(static_cast<QViStartup*>(this), out);
    if (name == QLatin1String("QViActions"))
        return handOut(static_cast<QViActions*>(this), out);
    if (name == QLatin1String("QViDatabasePersist"))
        return handOut(static_cast<QViDatabasePersist*>(this), out);
    if (name == QLatin1String("QViAppExec"))
        return handOut(static_cast<QViAppExec*>(this), out);
    if (name == QLatin1String("QViAppCreate"))
        return handOut(static_cast<QViAppCreate*>(this), out);
    if (name == QLatin1String("QViAppGen"))
        return handOut(static_cast<QViAppGen*>(this), out);
    if (name == QLatin1String("QViAppSequence"))
        return handOut(static_cast<QViAppSequence*>(this), out);
    // The output is left as it was for an unknown name.
    return QVInterface::QViResultNotAvailable;
}

void ProbePI::log(const QString& text)
{
    // Looked up anew for each message. Without a log view the text is dropped silently.
    QVService<QViMainLogview> logview;
    if (logview)
        logview->write(QStringLiteral("Output"), text);
}

void ProbePI::registerTypes()
{
    // The service lives only inside this if, so it is released before the next one is looked up.
    // The two blocks are independent, and either may be skipped.
    if (QVService<QViTypeInfo> info; info) {
        info->setTypeProperty(m_typeKey, QStringLiteral("moduleName"), kModule);
        // The listed page name is an id that createWidget understands, so the two must change
        // together.
        info->setTypeProperty(m_typeKey, QStringLiteral("Wizard"), QStringList{QStringLiteral("Probe Page")});
    }
    if (QVService<QViTypeActions> actions; actions) {
        actions->addAction(m_typeKey, kModule, QStringLiteral("Generate"), QStringLiteral("Generate application"));
        actions->addAction(m_typeKey, kModule, QStringLiteral("Execute"), QStringLiteral("Execute application"));
        actions->setTypeName(m_typeKey, QStringLiteral("Probe Application"));
    }
}

void ProbePI::selectionChanged()
{
    // Looked up before the log view, and the tests check that order. It stays held while log
    // fetches its own service, because the text is built from it.
    QVService<QViMain> main;
    if (main)
        log(kModule + QStringLiteral(" sees privilege '") + main->value(QStringLiteral("UserPrivilege")) +
            QLatin1Char('\''));
}

QAction* ProbePI::action(const QString&)
{
    return nullptr;
}

// The widget is returned without a parent, so the caller has to take it over. An unknown id gives
// null, as does every id in a build without GUI.
QWidget* ProbePI::createWidget(const QString& id)
{
#ifdef QV_WITH_GUI
    if (id == QLatin1String("I/O Pins"))
        return new ProbeIOPinsPage;
    if (id != QLatin1String("Probe Page"))
        return nullptr;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ProbePage"));
    // Installed on the page at once, so widgets added to it become children of the page and are
    // deleted with it.
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Probe application"), page));
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("ProbeName"));
    edit->setText(kModule);
    layout->addWidget(edit);
    layout->addWidget(new QPushButton(QStringLiteral("&Apply"), page));
    // Help is optional: the page is returned even if the host offers no such service.
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(kModule, QStringLiteral("Generation Dialog"), page);
    return page;
#else
    (void)id;
    return nullptr;
#endif
}

// The list is empty both when there is no database and when it has no record of this type.
QvArchiveItemList ProbePI::archiveFiles(bool)
{
    QvArchiveItemList items;
    QVService<QViDatabase> db;
    if (!db)
        return items;
    const int count = db->applicationCount();
    for (int i = 0; i < count; ++i) {
        // Declared inside the loop so that each record is released before the next is fetched.
        QVHeld<QViApplication> record;
        // The order of the two tests matters: after a failed fetch there is no record to ask for
        // its class.
        if (db->applicationAt(i, 0, record.out()) != 0 || record->getClassName() != m_typeKey)
            continue;
        items.append(QvArchiveItem(record->getApplicationId(), record->getGenFileName(true), 1, 1));
    }
    return items;
}

bool ProbePI::save(QDomElement& parent)
{
    QVService<QViDatabase> db;
    if (!db)
        return false;
    const QVProjectVersion version(db->projectVersion());
    bool all = true;
    const int count = db->applicationCount();
    for (int i = 0; i < count; ++i) {
        QVHeld<QViApplication> record;
        if (db->applicationAt(i, 0, record.out()) != 0 || record->getClassName() != m_typeKey)
            continue;
        // Made by the parent's own document, to which the node is appended below. The T attribute
        // names the configuration, and loadApplication cannot do without it.
        QDomElement child = parent.ownerDocument().createElement(QStringLiteral("A"));
        child.setAttribute(QStringLiteral("T"), record->getTestConfigId());
        // The call stands left of && so that it runs even after an earlier failure. If the first
        // of three records fails, the other two are still written and the result is false.
        all = record->saveApplication(child, version) && all;
        parent.appendChild(child);
    }
    return all;
}

bool ProbePI::load(QDomElement& parent)
{
    bool all = true;
    // Reads the A elements that save writes. As there, one bad element does not stop the rest, and
    // a parent without any gives true.
    for (QDomElement child = parent.firstChildElement(QStringLiteral("A")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("A")))
        all = loadApplication(child, QVProjectVersion()) && all;
    return all;
}

bool ProbePI::loadApplication(const QDomElement& element, const QVProjectVersion& version)
{
    const QString cfgId = element.attribute(QStringLiteral("T"));
    // Without a configuration id there is nowhere to put the record, so this fails before the
    // database is touched.
    if (cfgId.isEmpty())
        return false;
    // Ensures that the configuration exists. The result is not needed, since the lookup below
    // decides.
    if (QVService<QViDatabaseManager> manager; manager)
        manager->createTestConfiguration(cfgId);
    QVService<QViDatabase> db;
    QVHeld<QViTestConfiguration> cfg;
    if (!db || db->testConfiguration(cfgId, cfg.out()) != 0)
        return false;
    auto* record = new ProbeRecord(cfgId);
    // The record is added only once it has loaded. Until addApplication succeeds it belongs to
    // this method and must be released on failure; afterwards the configuration owns it.
    if (!record->loadApplication(element, version) || !cfg->addApplication(record, 1)) {
        record->release();
        return false;
    }
    return true;
}

bool ProbePI::saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version)
{
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0)
        return false;
    element.setAttribute(QStringLiteral("T"), record->getTestConfigId());
    return record->saveApplication(element, version);
}

bool ProbePI::generateApplication(const QString& applicationId)
{
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0)
        return false;
    // Generation starts only if the update succeeded. Either way the outcome is logged, but
    // listeners are told of a change only on success.
    const bool ok = record->updateApplication() && record->generateApplication();
    log(QStringLiteral("%1: %2").arg(applicationId, ok ? QStringLiteral("generated") : QStringLiteral("generation failed")));
    if (ok)
        record->emitUpdateEvent(false);
    return ok;
}

bool ProbePI::generateInfrastructure(const QString& applicationId)
{
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0)
        return false;
    return record->updateInfraStructureOnly();
}

bool ProbePI::execute(const QString& applicationId, const QString&, bool, bool infrastructure)
{
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0)
        return false;
    QString program;
    {
        // The inner block gives the instrument service back before the job is built, and only the
        // program path leaves it.
        QVService<QViInstrument> instruments;
        if (!instruments)
            return false;
        const int index = instruments->indexOf(record->execParamValue(QStringLiteral("InstrumentName")),
                                               QStringLiteral("Tester"));
        // Zero and below mean that no instrument matches the name stored in the record.
        if (index <= 0) {
            log(QStringLiteral("%1: no instrument").arg(applicationId));
            return false;
        }
        const QString exe = instruments->executable(index, infrastructure ? QStringLiteral("ExecIce")
                                                                          : QStringLiteral("ExecTst,ExecTstICT"),
                                                    QString());
        program = instruments->executablePath(index, exe);
    }
    QStringList arguments{QStringLiteral("-M2")};
    // "ProbeArgs" holds further arguments separated by '|', so that arguments may contain blanks.
    const QString extra = record->execParamValue(QStringLiteral("ProbeArgs"));
    // Splitting an empty string yields one empty element, which would reach the program as an
    // empty argument. "two words|x" gives two arguments.
    if (!extra.isEmpty())
        arguments += extra.split(QLatin1Char('|'));
    // The generated file comes last, after the fixed option and the extra arguments.
    arguments.append(record->getGenFileName(true));
    auto* job = new QVmJob(program, arguments, record->execParamValue(QStringLiteral("WorkDir")),
                           QStringLiteral("JTAG Job"), record->getTestConfigId(), record->getGenFileName(false),
                           applicationId, infrastructure, record->getExecErrFileName(true), record->getErrFileName(true),
                           0x2004, 0, record->execParamValue(QStringLiteral("Environment")),
                           record->execParamValue(QStringLiteral("Mode")), record->execParamValue(QStringLiteral("Show")));
    // Connected before the job is handed over, otherwise early signals could be missed.
    connect(job, &QVmJob::SignalStarted, this, &ProbePI::OnExecStart);
    connect(job, &QVmJob::SignalStdout, this, &ProbePI::OnExecStdout);
    connect(job, &QVmJob::SignalStderr, this, &ProbePI::OnExecStderr);
    connect(job, &QVmJob::SignalFinished, this, &ProbePI::OnExecFinish);
    QVService<QViMainJob> jobs;
    if (!jobs) {
        // Nobody has taken the job yet, so it is deleted here. Once run has been called this
        // method no longer touches it.
        delete job;
        return false;
    }
    return jobs->run(job) == 1;
}

bool ProbePI::executeItem(const QString& applicationId, const QString&, bool infrastructure, QVSettingsMap*)
{
    return execute(applicationId, QString(), true, infrastructure);
}

bool ProbePI::createApplication(const QString& name, const QString& templateName, const QVSettingsMap& keys,
                                QString* createdName)
{
    // The configuration carries the same name as the application and is made first, because the
    // record has to be added to it.
    if (QVService<QViDatabaseManager> manager; manager)
        manager->createTestConfiguration(name);
    QVService<QViDatabase> db;
    QVHeld<QViTestConfiguration> cfg;
    if (!db || db->testConfiguration(name, cfg.out()) != 0)
        return false;
    QVHeld<QViApplication> templ;
    // The result is not checked: a template that cannot be found does not stop the creation.
    if (!templateName.isEmpty())
        db->application(templateName, 0, templ.out());
    auto* record = new ProbeRecord(name, templ.get());
    // Applied after construction, so a given key wins over a value taken from the template.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        record->setExecParamValue(it.key(), it.value());
    if (!cfg->addApplication(record, 1)) {
        record->release();
        return false;
    }
    // Written only on success, and the caller may pass null.
    if (createdName)
        *createdName = name;
    return true;
}

bool ProbePI::setApplicationValue(const QString& applicationId, const QString&, const QString& key,
                                  const QString& value)
{
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0)
        return false;
    record->setExecParamValue(key, value);
    return true;
}

// An empty result does not tell an unknown application from a parameter without a value.
QString ProbePI::applicationValue(const QString& applicationId, const QString&, const QString& key)
{
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0)
        return QString();
    return record->execParamValue(key);
}

void ProbePI::OnExecStart(QVmJob*, const QString&) {}

void ProbePI::OnExecStdout(QVmJob* job, const QString& text)
{
    // The id comes from the job and not from a member, so lines of several jobs stay apart. Both
    // values are filled in at once, which keeps a "%1" in the program's output as it is.
    log(QStringLiteral("%1 stdout: %2").arg(job->applicationId, text));
}

void ProbePI::OnExecStderr(QVmJob* job, const QString& text)
{
    log(QStringLiteral("%1 stderr: %2").arg(job->applicationId, text));
}

void ProbePI::OnExecFinish(QVmJob* job, const QString&, int exitCode)
{
    // For example exit code 65 and state 2 give "Empty finished: exit 65 state 2", the line the
    // tests wait for.
    log(QStringLiteral("%1 finished: exit %2 state %3").arg(job->applicationId).arg(exitCode).arg(job->state));
}
