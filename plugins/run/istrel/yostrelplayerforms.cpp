/*
 * Sets up the generation page's form and the dialog around it, and gives the form placeholder
 * slots that only log. Both constructors create the widgets first, then set the object name, the
 * texts and a starting size.
 */
#include "yostrelplayerforms.h"

#include <QtGlobal>

// Two steps are needed so that the argument is expanded before it is quoted:
// QV_STR(QV_YOSTREL_GENCFG) gives the real class name, while #x alone would give
// "QV_YOSTREL_GENCFG".
#define QV_STR2(x) #x
#define QV_STR(x) QV_STR2(x)

QVYostrelGenCfgWidget::QV_YOSTREL_GENCFG(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral(QV_STR(QV_YOSTREL_GENCFG)));
    buttonGroup15Layout->setAlignment(Qt::AlignTop);
    languageChange();
    // expandedTo takes the larger value for width and height separately: a hint of 640x200 gives
    // 640x295.
    resize(minimumSizeHint().expandedTo(QSize(595, 295)));
}

QLineEdit* QVYostrelGenCfgWidget::dataLineEdit() const
{
#ifdef QV_YOSTREL_JEDEC
    return JEDEClineEdit;
#else
    return SVFlineEdit;
#endif
}

void QVYostrelGenCfgWidget::on_genBrowseButton_click()
{
    qWarning(QV_STR(QV_YOSTREL_GENCFG) "::on_genBrowseButton_click(): Not implemented yet");
}

void QVYostrelGenCfgWidget::on_yostrelBrowseButton_click()
{
    qWarning(QV_STR(QV_YOSTREL_GENCFG) "::on_yostrelBrowseButton_click(): Not implemented yet");
}

void QVYostrelGenCfgWidget::on_GENcomboBox_activate(const QString&)
{
    qWarning(QV_STR(QV_YOSTREL_GENCFG) "::on_GENcomboBox_activate(const QString&): Not implemented yet");
}

void QVYostrelGenCfgWidget::on_YOSTRELcomboBox_activated(const QString&)
{
    qWarning(QV_STR(QV_YOSTREL_GENCFG) "::on_YOSTRELcomboBox_activated(const QString&): Not implemented yet");
}

void QVYostrelGenCfgWidget::languageChange()
{
    retranslateUi(this);
}

QVYostrelGenDlg::QV_YOSTREL_GENDLG(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral(QV_STR(QV_YOSTREL_GENDLG)));
    setModal(modal);
    languageChange();
    resize(minimumSizeHint().expandedTo(QSize(523, 412)));
}

void QVYostrelGenDlg::languageChange()
{
    retranslateUi(this);
}
