#include "qvconnectionplugin.h"

#include <QDialog>
#include <QLayout>
#include <QPushButton>
#include <QStackedWidget>

QVTestVariant connectionTestVariant(const QVConnectionNames& names)
{
    QVTestVariant v;
    v.typeDisplayName = names.typeDisplayName;
    v.typeIconName = names.typeIconName;
    v.moduleCaption = names.moduleCaption;
    v.imagePrefix = names.imagePrefix;
    v.wizard = QStringList{QStringLiteral("settings")};
    v.propertyOrder = names.propertyOrder;
    v.archiveList = QVTestVariant::ConnectionList;
    v.actionNames = names.actionNames;
    v.configAttributeLong = names.configAttributeLong;
    v.jobFlags = names.jobFlags;
    v.singleIOPinsUpdate = names.singleIOPinsUpdate;
    v.cancelledIsError = names.cancelledIsError;
    return v;
}

QVConnectionPlugIn::QVConnectionPlugIn(QObject* self, const QVConnectionNames& names)
    : QVTestPlugIn(self, connectionTestVariant(names)), m_defaultButton(names.defaultButton)
{
}

QVConnectionPlugIn::~QVConnectionPlugIn() = default;

QWidget* QVConnectionPlugIn::createWidget(const QString& id)
{
    if (id == QLatin1String("settings"))
        return newSettingsPage();
    return nullptr;
}

void QVConnectionPlugIn::createGenDialogAndActions()
{
    QDialog* dialog = newGenerationDialog();
    genDialog = dialog;
    genPage = newSettingsPage();
    if (dialog && genPage) {
        if (auto* stack = dialog->findChild<QStackedWidget*>(QStringLiteral("frame"))) {
            stack->addWidget(genPage);
            stack->setCurrentWidget(genPage);
            // The shell was sized before it held the page: it grows to show the page whole (the
            // stack's size hints are read again now, not when the layout request is delivered).
            stack->updateGeometry();
            if (QLayout* layout = dialog->layout())
                layout->activate();
            dialog->resize(dialog->size().expandedTo(dialog->minimumSizeHint()));
        }
        if (auto* defaults = dialog->findChild<QPushButton*>(m_defaultButton))
            QObject::connect(defaults, SIGNAL(clicked()), genPage, SLOT(slotDef()));
    }
    createActions();
}

void QVConnectionPlugIn::deleteGenDialog()
{
    // The page lies in the dialog's stack: it goes first, then the dialog.
    delete genPage;
    genPage = nullptr;
    deleteGenerationDialog();
}
