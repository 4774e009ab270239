/*
 * Sets up the two designer forms: the page form, whose slots are virtual so that a derived page
 * can replace the warnings, and the dialog. Both constructors build the widgets first and then set
 * the name and the texts.
 */
#include "qvzuvplayerforms.h"

#include <QtGlobal>

QVAppZUVPlayerGenCfgWidget::QVAppZUVPlayerGenCfgWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // setupUi() creates the widgets that languageChange() translates, so it must run first. Called
    // from this constructor, languageChange() is this class's version, even when a derived page
    // overrides it with an empty body.
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("QVAppZUVPlayerGenCfgWidget"));
    languageChange();
}

void QVAppZUVPlayerGenCfgWidget::on_genBrowseButton_click()
{
    qWarning("QVAppZUVPlayerGenCfgWidget::on_genBrowseButton_click(): Not implemented yet");
}

void QVAppZUVPlayerGenCfgWidget::on_zuvBrowseButton_click()
{
    qWarning("QVAppZUVPlayerGenCfgWidget::on_zuvBrowseButton_click(): Not implemented yet");
}

void QVAppZUVPlayerGenCfgWidget::on_iniBrowseButton_click()
{
    qWarning("QVAppZUVPlayerGenCfgWidget::on_iniBrowseButton_click(): Not implemented yet");
}

void QVAppZUVPlayerGenCfgWidget::on_GENcomboBox_activate(const QString&)
{
    qWarning("QVAppZUVPlayerGenCfgWidget::on_GENcomboBox_activate(const QString&): Not implemented yet");
}

void QVAppZUVPlayerGenCfgWidget::on_PPCcomboBox_activated(const QString&)
{
    qWarning("QVAppZUVPlayerGenCfgWidget::on_PPCcomboBox_activated(const QString&): Not implemented yet");
}

void QVAppZUVPlayerGenCfgWidget::languageChange()
{
    retranslateUi(this);
}

QVAppZUVPlayerGenDlg::QVAppZUVPlayerGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // The object name is set after setupUi(), so the caller's name wins over the designer's.
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("QVAppZUVPlayerGenDlg"));
    setModal(modal);
    languageChange();
}

void QVAppZUVPlayerGenDlg::languageChange()
{
    retranslateUi(this);
}
