/*
 * Builds a dialog in code: a widget stack on top and a row of three buttons below. The constructor
 * creates the widgets without texts, lets languageChange fill in the title, labels and shortcuts,
 * and only then sizes the dialog. The stack starts with one empty page; whoever uses the dialog
 * adds its own page and connects the Defaults button, while Ok and Cancel are already wired to
 * accept and reject.
 */
#include "qvgendlgshell.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

// Only the two pointers are kept, not copies, so className and caption must live as long as the
// dialog; string literals do.
QVGenDlgShell::QVGenDlgShell(const char* className, const char* caption, QWidget* parent, const char* name,
                             bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_className(className), m_caption(caption)
{
    setObjectName(QString::fromLatin1(name ? name : className));
    setModal(modal);
    shellLayout = new QVBoxLayout(this);
    shellLayout->setObjectName(QString::fromLatin1(className) + QStringLiteral("Layout"));
    shellLayout->setContentsMargins(0, 0, 0, 0);
    shellLayout->setSpacing(0);

    frame = new QStackedWidget(this);
    frame->setObjectName(QStringLiteral("frame"));
    WStackPage = new QWidget(frame);
    WStackPage->setObjectName(QStringLiteral("WStackPage"));
    frame->addWidget(WStackPage);
    shellLayout->addWidget(frame);

    ActionLayout = new QHBoxLayout();
    ActionLayout->setObjectName(QStringLiteral("ActionLayout"));
    ActionLayout->setSpacing(11);
    auto button = [this](const char* objectName) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setAutoDefault(true);
        return b;
    };
    Default = button("Default");
    ActionLayout->addWidget(Default);
    spacer = new QSpacerItem(73, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ActionLayout->addItem(spacer);
    Ok = button("Ok");
    Ok->setDefault(true);
    ActionLayout->addWidget(Ok);
    Cancel = button("Cancel");
    ActionLayout->addWidget(Cancel);
    shellLayout->addLayout(ActionLayout);

    languageChange();
    // Comes after the texts, because label widths feed the minimum size hint; 284 by 198 is the
    // lower bound.
    resize(minimumSizeHint().expandedTo(QSize(284, 198)));
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void QVGenDlgShell::languageChange()
{
    auto tr = [this](const char* text) { return QCoreApplication::translate(m_className, text); };
    setWindowTitle(tr(m_caption));
    Default->setText(tr("&Defaults"));
    // Set after the text, since QAbstractButton::setText replaces the shortcut with the one from
    // the ampersand.
    Default->setShortcut(QKeySequence(tr("Alt+D")));
    Ok->setText(tr("&Ok"));
    Ok->setShortcut(QKeySequence(tr("Alt+O")));
    Cancel->setText(tr("&Cancel"));
    Cancel->setShortcut(QKeySequence(tr("Alt+C")));
}
