/*
 * Builds the infrastructure execution form and fills its instrument list by the kind read from the
 * environment.
 */
#include "appinfraexecform.h"

#include <qvframework/qvhelpers.h>
#include <qvframework/qvplugin.h>

QString infraInstrumentKind()
{
    const QString kind = qEnvironmentVariable("BstInfraExec");
    // The longest value accepted has 65,534 characters; a longer one falls back like an empty one.
    return kind.isEmpty() || kind.size() >= 65535 ? QString::fromLatin1(kInstrumentKindTester) : kind;
}

AppInfraexecform::AppInfraexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl)
    : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("AppInfraexecform"));
    setModal(modal);
    setupUi(this);
    // The alias can be set only after setupUi(), which creates the label.
    InfraOperationLabel = infraOperationLabel;
    languageChange();
    finishTestExecForm(this, QSize(691, 476), btnOK, btnCancel, btnReset);
    init();
}

AppInfraexecform::~AppInfraexecform() = default;

void AppInfraexecform::init()
{
    // The reduced edition lists every instrument (an empty kind).
    const QByteArray kind = hostEdition() == 1 ? QByteArray("") : infraInstrumentKind().toUtf8();
    // The pointer belongs to the local byte array and is valid only until init() returns.
    initTestExecForm(Instrument, GangMode, kind.constData());
    btnReset->setEnabled(false);
}

QV_TEST_EXEC_FORM_SLOTS(AppInfraexecform)
