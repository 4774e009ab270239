/*
 * Builds the two designer forms and gives their slots placeholder bodies that only log a warning.
 * Both constructors create the widgets, set the object name and then fill in the texts through
 * languageChange. Derived classes supply behaviour by overriding the virtual slots.
 */
#include "qvflashplayerforms.h"

#include <QtGlobal>

QVAppFlashPlayerElementsTab::QVAppFlashPlayerElementsTab(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // Must run first: it creates the widgets whose texts languageChange sets. Naming the object
    // afterwards lets the caller's name, or the class name when it is null, win over the form's.
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("QVAppFlashPlayerElementsTab"));
    // A virtual call in a constructor reaches this class's version, even if a derived class
    // overrides it.
    languageChange();
}

void QVAppFlashPlayerElementsTab::on_browseButton_click()
{
    qWarning("QVAppFlashPlayerElementsTab::on_browseButton_click(): Not implemented yet");
}

void QVAppFlashPlayerElementsTab::on_GENbrowseButton_click()
{
    qWarning("QVAppFlashPlayerElementsTab::on_GENbrowseButton_click(): Not implemented yet");
}

void QVAppFlashPlayerElementsTab::on_GENcomboBox_activate(const QString&)
{
    qWarning("QVAppFlashPlayerElementsTab::on_GENcomboBox_activate(const QString&): Not implemented yet");
}

void QVAppFlashPlayerElementsTab::languageChange()
{
    retranslateUi(this);
}

QVAssociatedFlashAppForm::QVAssociatedFlashAppForm(QWidget* parent, const char* name, bool modal,
                                                   Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("QVAssociatedFlashAppForm"));
    setModal(modal);
    languageChange();
}

void QVAssociatedFlashAppForm::slotFlashAppSelectionChanged()
{
    qWarning("QVAssociatedFlashAppForm::slotFlashAppSelectionChanged(): Not implemented yet");
}

void QVAssociatedFlashAppForm::languageChange()
{
    retranslateUi(this);
}
