#include "qvconnectionplugin.h"

#include <QDialog>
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
