#include "qvtestexecform.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLayout>
#include <QTabWidget>

#include <algorithm>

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
    // The option tabs are at least as tall as their first page, the form's own "Application" page,
    // asks (the others give way to the host's option pages), within the heights the form allows
    // them: a form's smallest height for them can be less than the page's rows need, which would
    // then be squeezed onto each other.
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("InstrumentOptions"));
    if (tabs && tabs->count() > 0) {
        int tallest = 0;
        for (int i = 0; i < tabs->count(); ++i)
            tallest = std::max(tallest, tabs->widget(i)->minimumSizeHint().height());
        const int needed = tabs->minimumSizeHint().height() - tallest + tabs->widget(0)->minimumSizeHint().height();
        if (tabs->minimumHeight() > 0 && tabs->minimumHeight() < std::min(needed, tabs->maximumHeight()))
            tabs->setMinimumHeight(std::min(needed, tabs->maximumHeight()));
    }
    if (QLayout* layout = form->layout())
        layout->activate();
    form->resize(form->minimumSizeHint().expandedTo(smallest));
    QWidget::setTabOrder(ok, cancel);
    QWidget::setTabOrder(cancel, reset);
}

void showDialogParts(QDialog* dialog, const QList<QWidget*>& parts, bool on)
{
    if (on) {
        for (QWidget* w : parts)
            w->show();
        // Hiding lowered the dialog's smallest height, which its layout then no longer raises by
        // itself: the dialog grows again to what its rows now need, so they never lie on one another.
        if (QLayout* layout = dialog->layout()) {
            layout->invalidate();
            layout->activate();
        }
        const int needed = dialog->minimumSizeHint().height();
        if (dialog->minimumHeight() < needed)
            dialog->setMinimumHeight(needed);
        if (dialog->height() < needed)
            dialog->resize(dialog->width(), needed);
        return;
    }
    bool showing = false;
    for (QWidget* w : parts)
        showing = showing || !w->isHidden();
    if (!showing)
        return;
    int h = 0;
    for (QWidget* w : parts) {
        h += w->height();
        w->hide();
    }
    dialog->setMinimumHeight(qMax(0, dialog->minimumHeight() - h));
    // The parts' heights are only an estimate before the dialog was first laid out: never below
    // what the remaining rows need, so that they do not fall on one another.
    if (QLayout* layout = dialog->layout())
        layout->activate();
    dialog->resize(dialog->width(), qMax(dialog->minimumSizeHint().height(), dialog->height() - h));
}

void relistInstruments(QComboBox* combo, QViInstrument* instruments, const QString& name, const QString& kind)
{
    combo->blockSignals(true);
    combo->clear();
    combo->addItems(instruments->instruments(kind));
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(name, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            break;
        }
    }
    combo->blockSignals(false);
}

void keepTestExecFormName(QDialog* form, const QString& objectName)
{
    form->setObjectName(objectName);
    for (QGroupBox* group : form->findChildren<QGroupBox*>())
        if (group->layout())
            group->layout()->setAlignment(Qt::AlignTop);
}

void setShowProperty(QViInstrument* instruments, const char* key, bool on)
{
    if (instruments)
        instruments->setProperty(QString::fromLatin1(key), on ? QStringLiteral("yes") : QStringLiteral("no"));
}

bool showProperty(QViInstrument* instruments, const char* key)
{
    return instruments && instruments->property(QString::fromLatin1(key)) == QLatin1String("yes");
}
