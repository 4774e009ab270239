/*
 * Builds the designer form of the file page and hands the generation dialog's name and title to
 * its shell. The form's constructor creates the widgets first, since the name, alignment, texts
 * and size all build on them.
 */
#include "qvappwglplayerforms.h"

#include <QLayout>
#include <QtGlobal>

QVAppWGLPlayerGenCfgWidget::QVAppWGLPlayerGenCfgWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    const QString objectName = name ? QString::fromLatin1(name) : QStringLiteral("QVAppWGLPlayerGenCfgWidget");
    setupUi(this);
    // Set after setupUi, so the caller's name is the one that stays.
    setObjectName(objectName);
    if (QLayout* inner = buttonGroup15->layout())
        inner->setAlignment(Qt::AlignTop);
    languageChange();
    // Takes the larger value for width and height separately: a hint of 640 x 200 gives 640 x 295.
    resize(minimumSizeHint().expandedTo(QSize(595, 295)));
}

void QVAppWGLPlayerGenCfgWidget::setDefaults()
{
    qWarning("QVAppWGLPlayerGenCfgWidget::setDefaults(): Not implemented yet");
}

void QVAppWGLPlayerGenCfgWidget::on_WGLBrowseButton_click()
{
    qWarning("QVAppWGLPlayerGenCfgWidget::on_WGLBrowseButton_click(): Not implemented yet");
}

void QVAppWGLPlayerGenCfgWidget::on_CONBrowseButton_click()
{
    qWarning("QVAppWGLPlayerGenCfgWidget::on_CONBrowseButton_click(): Not implemented yet");
}

void QVAppWGLPlayerGenCfgWidget::languageChange()
{
    retranslateUi(this);
}

QVAppWGLPlayerGenDlg::QVAppWGLPlayerGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVGenDlgShell("QVAppWGLPlayerGenDlg", QT_TRANSLATE_NOOP("QVAppWGLPlayerGenDlg", "WGL Player application"), parent,
                    name, modal, flags)
{
}
