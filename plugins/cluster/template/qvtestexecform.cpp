#include "qvtestexecform.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QComboBox>
#include <QDialog>
#include <QLayout>

void initTestExecForm(QComboBox* instrument, QComboBox* gangMode, const char* kind)
{
    QStringList names;
    {
        QVService<QViInstrument> service;
        if (service)
            names = service->instruments(QString::fromLatin1(kind ? kind : kInstrumentKindTester));
    }
    instrument->addItems(names);
    gangMode->clear();
    gangMode->addItems(gangTapSets());
}

void finishTestExecForm(QDialog* form, QSize smallest, QWidget* ok, QWidget* cancel, QWidget* reset)
{
    if (QLayout* layout = form->layout())
        layout->activate();
    form->resize(form->minimumSizeHint().expandedTo(smallest));
    QWidget::setTabOrder(ok, cancel);
    QWidget::setTabOrder(cancel, reset);
}
