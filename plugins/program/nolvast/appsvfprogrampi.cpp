/*
 * Supplies the SVF settings and texts for the shared PLD programming classes, which do the work.
 * The plug-in object passes its variant to its base on construction; the dialog and the elements
 * page likewise pass theirs up and add no behaviour.
 */
#include "appsvfprogrampi.h"

#include <istorn/qvpldprogram.h>

QV_PLUGIN_OBJECT(AppSVFProgramPI)

const QString AppSVFProgramPI::kModuleCaption = QStringLiteral("Application SVF Program Plugin");

namespace {

QVPldProgramVariant programVariant()
{
    QVPldProgramVariant v = pldFileProgramVariant(AppSVFProgramPI::kModuleCaption, QStringLiteral("PLD SVF Program"),
                                                  QStringLiteral("APsvfprogram.png"), QStringLiteral("SVF targets"),
                                                  QStringLiteral(":/" QV_PLD_MODULE "/images/"));
    // Set after the shared file-program defaults are in place, so it overrides whatever they hold.
    v.savesOwnRecordsOnly = true;
    return v;
}

} // namespace

AppSVFProgramPI::AppSVFProgramPI() : QVPldProgramPlugInOf(programVariant()) {}

// A null name falls back to the class name. The title is only marked for translation here and
// passed on untranslated.
QVAppSVFProgramGenDlg::QVAppSVFProgramGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVPldProgramGenDlg(parent, name ? name : "QVAppSVFProgramGenDlg", modal, flags,
                         QT_TRANSLATE_NOOP("QVPldProgramGenDlg", "SVF program application"))
{
}

// QT_TR_NOOP marks the texts but yields the plain literals, so translating them is left to whoever
// displays them.
QVAppSVFProgramElementsWizard::QVAppSVFProgramElementsWizard(QViAppGen* owner)
    : QVPldPageWith<QVPldProgramSvf>(owner, QVPldPageTexts{"SVFProgElementsWizard", QT_TR_NOOP("Select SVF programming target"),
                                                  QT_TR_NOOP("Select SVF input file"),
                                                  {{"Serial Vector Format", "*.svf"}},
                                                  "PLD SVF Program", QT_TR_NOOP("SVF input file is required."),
                                                  "Application SVF Program Plugin", ":/" QV_PLD_MODULE "/images/"})
{
}
