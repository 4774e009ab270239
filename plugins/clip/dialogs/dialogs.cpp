/*
 * Sets up the generation dialog and its page, and exchanges application records in a test
 * configuration while the user decides. newApplication or modifyApplication puts a fresh record
 * into the configuration at once; acceptApplication then keeps it, and rejectApplication takes it
 * out and puts the former one back. m_newRecord and m_previousRecord carry this state between the
 * calls. The configuration holds the reference of the new record, the page that of the previous
 * one. The slots of the form only log a warning.
 */
#include "qvappactivetestgencfgwidget.h"
#include "qvappactivetestgendlg.h"
#include "qvappactivetestgenwizarddlg.h"

#include "../appactivetest.h"
#include "../appactivetestpi.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QtGlobal>

QVAppActiveTestGenDlg::QVAppActiveTestGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // Comes first, so that the name and modality given by the caller win over what the form sets;
    // a null name leaves the form's own.
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
}

QVAppActiveTestGenCfgWidget::QVAppActiveTestGenCfgWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
}

// The pieces are joined as adjacent literals, so signature must be a string literal. The result is
// the format string of qWarning and must not contain a percent sign.
#define QV_FORM_SLOT_NOT_IMPLEMENTED(signature) \
    qWarning("QVAppActiveTestGenCfgWidget::" signature ": Not implemented yet")

void QVAppActiveTestGenCfgWidget::on_SENTHIKbrowseButton_click()
{
    QV_FORM_SLOT_NOT_IMPLEMENTED("on_SENTHIKbrowseButton_click()");
}

void QVAppActiveTestGenCfgWidget::on_CONbrowseButton_click()
{
    QV_FORM_SLOT_NOT_IMPLEMENTED("on_CONbrowseButton_click()");
}

void QVAppActiveTestGenCfgWidget::on_GENbrowseButton_click()
{
    QV_FORM_SLOT_NOT_IMPLEMENTED("on_GENbrowseButton_click()");
}

void QVAppActiveTestGenCfgWidget::on_BINbrowseButton_click()
{
    QV_FORM_SLOT_NOT_IMPLEMENTED("on_BINbrowseButton_click()");
}

void QVAppActiveTestGenCfgWidget::on_comboApplicationType_activate(const QString&)
{
    QV_FORM_SLOT_NOT_IMPLEMENTED("on_comboApplicationType_activate(const QString&)");
}

void QVAppActiveTestGenCfgWidget::on_GENcomboBox_activate(const QString&)
{
    QV_FORM_SLOT_NOT_IMPLEMENTED("on_GENcomboBox_activate(const QString&)");
}

void QVAppActiveTestGenCfgWidget::on_SENTHIKcomboBox_activated(const QString&)
{
    QV_FORM_SLOT_NOT_IMPLEMENTED("on_SENTHIKcomboBox_activated(const QString&)");
}

QVAppActiveTestGenWizardDlg::QVAppActiveTestGenWizardDlg(AppActiveTestPI* plugin)
    : QVAppActiveTestGenCfgWidget(nullptr), m_plugin(plugin)
{
    // The service is held only for this statement; without it the page works but has no help
    // registered.
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(AppActiveTestPI::moduleName(), QStringLiteral("Generation Dialog"), this);
}

QVAppActiveTestGenWizardDlg::~QVAppActiveTestGenWizardDlg() = default;

// Only clears the pointers and releases nothing: the caller must have settled both references
// before.
void QVAppActiveTestGenWizardDlg::forget()
{
    m_newRecord = nullptr;
    m_previousRecord = nullptr;
}

void QVAppActiveTestGenWizardDlg::newApplication(const QString& testConfigId, const QString& templateId)
{
    QVService<QViDatabase> database;
    if (!database)
        return;
    QVHeld<QViTestConfiguration> configuration;
    if (database->testConfiguration(testConfigId, configuration.out()) != 0 || !configuration)
        return;
    QVHeld<QViApplication> templ;
    // An empty template id or a failed lookup is no error: the record is then made without a
    // template.
    if (!templateId.isEmpty() && database->application(templateId, 1, templ.out()) == 0 && templ) {
        m_newRecord = new AppActiveTest(testConfigId, templ.get());
        // Emptied so that the new record does not go on using the file set explicitly for the
        // template.
        m_newRecord->setExecParamValue(QStringLiteral("ExplicitSenthikFile"), QString());
        templ.reset();
    } else {
        m_newRecord = new AppActiveTest(testConfigId, nullptr);
    }
    // On success the configuration takes over the reference. On failure it is still ours and is
    // released, and the null pointer leaves rejectApplication nothing to undo.
    if (!configuration->addApplication(m_newRecord, 1)) {
        m_newRecord->release();
        m_newRecord = nullptr;
    }
}

// Replaces the configuration's record by a copy of it, keeping the original for a rejection. Both
// pointers should be null on entry, as accept and reject leave them, because m_newRecord is tested
// below to see whether a copy was made.
void QVAppActiveTestGenWizardDlg::modifyApplication(const QString& testConfigId)
{
    QVService<QViDatabase> database;
    if (!database)
        return;
    QVHeld<QViTestConfiguration> configuration;
    if (database->testConfiguration(testConfigId, configuration.out()) != 0 || !configuration)
        return;
    QVHeld<QViApplication> current;
    if (configuration->configApplication(1, current.out()) == 0 && current) {
        // A record of another type gives null here; no copy is made and the configuration stays
        // untouched.
        if (auto* zudo = dynamic_cast<AppActiveTest*>(current.get())) {
            m_previousRecord = zudo;
            m_newRecord = new AppActiveTest(testConfigId, zudo);
        }
    }
    if (!m_newRecord)
        return;
    // The configuration's reference of the previous record passes to this page.
    configuration->takeApplication();
    if (!configuration->addApplication(m_newRecord, 1)) {
        // Undoes the exchange: putting the previous record back returns its reference to the
        // configuration, and only if that fails too is it released here. The copy was not taken
        // over, so it is released in either case.
        if (!configuration->addApplication(m_previousRecord, 1))
            m_previousRecord->release();
        m_newRecord->release();
        forget();
    }
}

void QVAppActiveTestGenWizardDlg::acceptApplication(const QString& applicationId, bool generate)
{
    // The result is not looked at, so the new record is accepted even when generation returns
    // false.
    if (generate && m_plugin)
        m_plugin->generateApplication(applicationId);
    // Gives up the reference taken over in modifyApplication; after newApplication there is no
    // previous record and nothing to release.
    if (m_previousRecord)
        m_previousRecord->release();
    forget();
}

void QVAppActiveTestGenWizardDlg::rejectApplication(const QString&)
{
    if (m_newRecord) {
        QVHeld<QViTestConfiguration> configuration;
        // The configuration is found through the new record itself, as the application id is not
        // used.
        if (m_newRecord->getTestConfigQVi(configuration.out()) == 0 && configuration) {
            // The new record is not released here, since its reference lies with the
            // configuration; do not use m_newRecord after this call.
            configuration->dropApplication();
            if (m_previousRecord && !configuration->addApplication(m_previousRecord, 1))
                m_previousRecord->release();
        }
    }
    forget();
}

void QVAppActiveTestGenWizardDlg::slotDef()
{
    defaults(QString());
}
