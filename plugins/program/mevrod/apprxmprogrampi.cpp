/*
 * Supplies what sets the JEDEC program plug-in apart from the common one: its captions, picture,
 * page texts and input file filters. The plug-in object takes its variant at construction, while
 * the generation dialog and the device page hand their texts to their own bases.
 */
#include "apprxmprogrampi.h"

#include <istorn/qvpldprogram.h>

QV_PLUGIN_OBJECT(AppRXMProgramPI)

const QString AppRXMProgramPI::kModuleCaption = QStringLiteral("Application PLD RXM Program Plugin");

namespace {

// Reads kModuleCaption, a static that is initialised at load time, so this must not run from
// another static initialiser that could come earlier.
QVPldProgramVariant programVariant()
{
    QVPldProgramVariant v = pldFileProgramVariant(AppRXMProgramPI::kModuleCaption, QStringLiteral("PLD JEDEC Program"),
                                                  QStringLiteral("APpldrxmprogram.png"), QStringLiteral("RXM targets"),
                                                  QStringLiteral(":/" QV_PLD_MODULE "/images/"));
    v.savesOwnRecordsOnly = true;
    return v;
}

} // namespace

AppRXMProgramPI::AppRXMProgramPI() : QVPldProgramPlugInOf(programVariant()) {}

// QT_TRANSLATE_NOOP only marks the caption for extraction; the base receives the untranslated
// text.
QVAppRXMProgramGenDlg::QVAppRXMProgramGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVPldProgramGenDlg(parent, name ? name : "QVAppRXMProgramGenDlg", modal, flags,
                         QT_TRANSLATE_NOOP("QVPldProgramGenDlg", "JEDEC Program Application"))
{
}

// The plug-in caption and the type text are repeated here as plain literals, so change them
// together with kModuleCaption and programVariant.
QVAppRXMProgramElementsWizard::QVAppRXMProgramElementsWizard(QViAppGen* owner)
    : QVPldPageWith<QVPldProgramRxm>(owner, QVPldPageTexts{"RXMProgElementsWizard", QT_TR_NOOP("Select JEDEC programming target"),
                                                  QT_TR_NOOP("Select JEDEC input file"),
                                                  {{"JEDEC Standard", "*.jed"}, {"Raw Bits format", "*.rbt"}, {"Hex format", "*.hex"}, {"Tabular Text File", "*.ttf"}},
                                                  "PLD JEDEC Program", QT_TR_NOOP("JEDEC input file is required."),
                                                  "Application PLD RXM Program Plugin", ":/" QV_PLD_MODULE "/images/"})
{
}
