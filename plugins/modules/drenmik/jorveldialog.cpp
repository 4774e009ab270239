/*
 * Gives the form's two buttons their results and registers the dialog with the help service if the
 * host offers one.
 */
#include "jorveldialog.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

JorvelDialog::JorvelDialog(QWidget* parent, const char* name, bool modal) : JorvelForm(parent, name, modal)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Drenmik"), QStringLiteral("Create OPT Dialog"), this);
}

void JorvelDialog::slotOkButtonClicked()
{
    accept();
}

void JorvelDialog::slotCancelButtonClicked()
{
    reject();
}
