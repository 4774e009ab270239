/*
 * Lays out the generation dialog: a widget stack above the shared button row. The stack starts
 * with one blank page, and whoever creates the dialog adds the real page and makes it current.
 * Texts are set last, since they need the finished buttons.
 */
#include "qvappmemorygendlg.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QPushButton>
#include <QStackedWidget>

QVAppMemoryGenDlg::QVAppMemoryGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // A null name and an empty one both fall back to the class name.
    setObjectName(QString::fromLatin1(name && *name ? name : "QVAppMemoryGenDlg"));
    setModal(modal);
    QSizePolicy sp(QSizePolicy::Minimum, QSizePolicy::Minimum);
    sp.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(sp);
    setMinimumSize(0, 0);

    QVAppMemoryGenDlgLayout = new QVBoxLayout(this);
    QVAppMemoryGenDlgLayout->setObjectName(QStringLiteral("QVAppMemoryGenDlgLayout"));
    QVAppMemoryGenDlgLayout->setContentsMargins(4, 4, 4, 4);
    QVAppMemoryGenDlgLayout->setSpacing(8);
    frame = new QStackedWidget(this);
    frame->setObjectName(QStringLiteral("frame"));
    WStackPage = new QWidget(frame);
    WStackPage->setObjectName(QStringLiteral("WStackPage"));
    frame->insertWidget(0, WStackPage);
    QVAppMemoryGenDlgLayout->addWidget(frame);

    m_buttons = qvBuildGenerationButtons(this, QVAppMemoryGenDlgLayout);
    // The public pointers repeat what m_buttons holds; languageChange works from m_buttons, so it
    // must be filled first.
    ActionLayout = m_buttons.ActionLayout;
    DefaultButton = m_buttons.DefaultButton;
    DefaultButton->setEnabled(false);
    GenerateButton = m_buttons.GenerateButton;
    CancelButton = m_buttons.CancelButton;

    languageChange();
    // 290 by 123 is a lower bound: a larger size hint, measured with the texts set, wins.
    resize(QSize(290, 123).expandedTo(minimumSizeHint()));
}

void QVAppMemoryGenDlg::languageChange()
{
    setWindowTitle(QCoreApplication::translate("QVAppMemoryGenDlg", "Memory Cluster Test application"));
    qvSetGenerationButtonTexts(m_buttons, "QVAppMemoryGenDlg");
}
