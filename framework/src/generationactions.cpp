/*
 * Builds the four QAction objects through which a plug-in offers generation and execution, finds
 * them again by id and registers matching entries with a host service. createGenerationActions
 * works through one table, with self as parent, translation context and signal receiver;
 * generationAction then picks a pointer out of the filled struct. The ids registered by
 * addGenerationActions are the literals that generationAction compares, so both must change
 * together.
 */
#include "qvframework/qvgenerationactions.h"

#include "qvframework/qvhelpers.h"
#include "qvframework/qvihost.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>

QVGenerationActions createGenerationActions(QObject* self, const QString& imagePrefix,
                                            const QVGenerationActionNames& names)
{
    QVGenerationActions made;
    struct Spec {
        QAction** member;
        const char* name;
        const char* icon;
        const char* text;
        QKeySequence shortcut;
        // A coded slot text that connect resolves at run time: a misspelt slot still compiles and
        // leaves the action without effect.
        const char* slot;
        const char* toolTip;
    };
    const Spec specs[] = {
        {&made.updateInfra, names.updateInfraName, "APinfraonly.png", QT_TR_NOOP("&Generate Infrastructure Only"),
         QKeySequence(Qt::SHIFT | Qt::Key_G), names.updateInfraSlot, QT_TR_NOOP("Generate infrastructure test only")},
        {&made.infra, "Infra", "APinfratest.png", QT_TR_NOOP("Test &Infrastructure"), QKeySequence(Qt::CTRL | Qt::Key_I),
         names.infraSlot, names.infraToolTip},
        {&made.generate, "Generate", "APgenerate.png", QT_TR_NOOP("&Generate"), QKeySequence(Qt::CTRL | Qt::Key_G),
         names.generateSlot, QT_TR_NOOP("Generate application")},
        {&made.execute, "Execute", "APexecute.png", QT_TR_NOOP("&Execute"), QKeySequence(Qt::CTRL | Qt::Key_E),
         names.executeSlot, QT_TR_NOOP("Execute application")},
    };
    // QT_TR_NOOP only marks the texts. They are looked up here under the run-time class name of
    // self, so the translations have to exist in that class's context.
    const char* context = self->metaObject()->className();
    for (const Spec& s : specs) {
        auto* action = new QAction(self);
        action->setObjectName(QString::fromLatin1(s.name));
        action->setIcon(QIcon(QPixmap(imagePrefix + QString::fromLatin1(s.icon))));
        action->setText(QCoreApplication::translate(context, s.text));
        action->setShortcut(s.shortcut);
        action->setToolTip(QCoreApplication::translate(context, s.toolTip));
        // Qt 6: triggered() stands for activated().
        QObject::connect(action, SIGNAL(triggered()), self, s.slot);
        *s.member = action;
    }
    return made;
}

QAction* generationAction(const QVGenerationActions& actions, const QString& id)
{
    if (id == QLatin1String("Infra"))
        return actions.infra;
    if (id == QLatin1String("Execute"))
        return actions.execute;
    // The order matters: "Infra" and "Execute" are answered before this test and stay available in
    // a production load, while the two generating actions give null there, just as an unknown id
    // does.
    if (isProductionLoad())
        return nullptr;
    if (id == QLatin1String("Generate"))
        return actions.generate;
    if (id == QLatin1String("UpdateInfra"))
        return actions.updateInfra;
    return nullptr;
}

void addGenerationActions(QViTypeActions* service, const QString& typeKey, const QString& moduleCaption)
{
    service->addAction(typeKey, moduleCaption, QStringLiteral("UpdateInfra"), QStringLiteral("Generate Infrastructure Only"));
    service->addAction(typeKey, moduleCaption, QStringLiteral("Infra"), QStringLiteral("Test Infrastructure"));
    service->addAction(typeKey, moduleCaption, QStringLiteral("Generate"), QStringLiteral("Generate application"));
    service->addAction(typeKey, moduleCaption, QStringLiteral("Execute"), QStringLiteral("Execute application"));
}
