/*
 * Builds the dialog from the designer's generated UI and republishes its widgets as members, so
 * that other code can reach them without the generated header.
 */
#include "jorvelform.h"

#include "ui_jorvelform.h"

#include <QIcon>
#include <QPixmap>

JorvelForm::JorvelForm(QWidget* parent, const char* name, bool modal) : QDialog(parent), m_ui(new Ui::JorvelForm)
{
    m_ui->setupUi(this);
    setObjectName(QLatin1String(name ? name : "JorvelForm"));
    setModal(modal);
    setWindowIcon(QIcon(QPixmap(QStringLiteral(":/drenmik/images/OptCreate.png"))));
    textLabel1 = m_ui->textLabel1;
    probesSpinBox = m_ui->probesSpinBox;
    createTPLCheckBox = m_ui->createTPLCheckBox;
    okButton = m_ui->okButton;
    cancelButton = m_ui->cancelButton;
    languageChange();
    resize(QSize(212, 99).expandedTo(minimumSizeHint()));
    // The slots are virtual, so a click reaches a derived class's override although the connection
    // is made in this base constructor.
    connect(okButton, &QPushButton::clicked, this, &JorvelForm::slotOkButtonClicked);
    connect(cancelButton, &QPushButton::clicked, this, &JorvelForm::slotCancelButtonClicked);
}

JorvelForm::~JorvelForm()
{
    // Frees only the holder of the widget pointers; the widgets are children of the dialog and go
    // with it.
    delete m_ui;
}

void JorvelForm::languageChange()
{
    m_ui->retranslateUi(this);
}

void JorvelForm::slotOkButtonClicked()
{
    qWarning("JorvelForm::slotOkButtonClicked(): Not implemented yet");
}

void JorvelForm::slotCancelButtonClicked()
{
    qWarning("JorvelForm::slotCancelButtonClicked(): Not implemented yet");
}
