// The four actions of a plug-in whose applications the host generates (cluster tests, programming
// plug-ins): "Generate Infrastructure Only", "Infra", "Generate", "Execute". Widget builds only.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QObject;
class QViTypeActions;

struct QVGenerationActions {
    QAction* updateInfra = nullptr; // object name "Generate Infrastructure Only", action id "UpdateInfra"
    QAction* infra = nullptr;
    QAction* generate = nullptr;
    QAction* execute = nullptr;
};

// What a plug-in may name its own way: the first action's object name, the four slots the actions
// trigger and the tool tip of "Infra" (untranslated; translated in the plug-in object's class).
struct QVGenerationActionNames {
    const char* updateInfraName = "Generate Infrastructure Only";
    const char* updateInfraSlot = SLOT(slotUpdInfra());
    const char* infraSlot = SLOT(slotInfra());
    const char* generateSlot = SLOT(slotGen());
    const char* executeSlot = SLOT(slotExe());
    const char* infraToolTip = QT_TR_NOOP("Test Infrastructure");
};

// Creates the four actions in this order as children of self: icons by name from the image
// collection under imagePrefix ("APinfraonly.png", "APinfratest.png", "APgenerate.png",
// "APexecute.png"), menu texts and tool tips translated in self's class, shortcuts Shift+G, Ctrl+I,
// Ctrl+G, Ctrl+E, each triggered() connected to self's slot (by default slotUpdInfra(), slotInfra(),
// slotGen(), slotExe()).
QVGenerationActions createGenerationActions(QObject* self, const QString& imagePrefix,
                                            const QVGenerationActionNames& names = {});
// The action of an id: "Infra" and "Execute" always; "Generate" and "UpdateInfra" unless the project
// was loaded for production; null for any other id.
QAction* generationAction(const QVGenerationActions& actions, const QString& id);
// Registers the four actions of a type in their order (UpdateInfra, Infra, Generate, Execute) with
// their descriptions, under moduleCaption.
void addGenerationActions(QViTypeActions* service, const QString& typeKey, const QString& moduleCaption);
