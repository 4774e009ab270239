/*
 * Builds the generation dialogs in code, without uic. The base constructor lays out a tab widget
 * with one placeholder page above the button row, then sets the texts and the size; the four
 * derived constructors only pass their names and numbers. The names and buttons are kept as
 * members because languageChange needs them again on each call. Once a dialog exists,
 * qvFillGenerationTabs replaces the placeholder with the real pages.
 */
#include "qvgendialogs.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QKeySequence>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>

namespace {

QPushButton* newButton(QDialog* dialog, const char* name)
{
    auto* button = new QPushButton(dialog);
    button->setObjectName(QString::fromLatin1(name));
    // An auto-default button acts as the default while it has the focus, so Enter presses the
    // focused button and not GenerateButton.
    button->setAutoDefault(true);
    return button;
}

// Keeps the height-for-width flag of the dialog's size policy while both directions change.
void setSizePolicyKeepingHeightForWidth(QWidget* widget, QSizePolicy::Policy policy)
{
    QSizePolicy sp(policy, policy);
    // A new QSizePolicy starts with this flag off, so it is copied from the widget's present
    // policy before that is replaced.
    sp.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(sp);
}

} // namespace

QVGenerationButtons qvBuildGenerationButtons(QDialog* dialog, QBoxLayout* main)
{
    QVGenerationButtons b;
    b.ActionLayout = new QHBoxLayout();
    b.ActionLayout->setObjectName(QStringLiteral("ActionLayout"));
    b.ActionLayout->setContentsMargins(0, 0, 0, 0);
    b.ActionLayout->setSpacing(11);
    b.DefaultButton = newButton(dialog, "DefaultButton");
    b.ActionLayout->addWidget(b.DefaultButton);
    // The expanding spacer takes up the free width, which keeps DefaultButton at one end of the
    // row and the other two at the opposite end.
    b.spacer = new QSpacerItem(73, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    b.ActionLayout->addItem(b.spacer);
    b.GenerateButton = newButton(dialog, "GenerateButton");
    b.GenerateButton->setDefault(true);
    b.ActionLayout->addWidget(b.GenerateButton);
    b.CancelButton = newButton(dialog, "CancelButton");
    b.ActionLayout->addWidget(b.CancelButton);
    main->addLayout(b.ActionLayout);
    // close sends a close event, which QDialog by default turns into a rejection, so the result is
    // the same as for Escape.
    QObject::connect(b.CancelButton, &QPushButton::clicked, dialog, &QDialog::close);
    QObject::connect(b.GenerateButton, &QPushButton::clicked, dialog, &QDialog::accept);
    return b;
}

void qvSetGenerationButtonTexts(const QVGenerationButtons& b, const char* context)
{
    const struct {
        QPushButton* button;
        const char* text;
        const char* accel;
    } texts[] = {{b.DefaultButton, "&Defaults", "Alt+D"}, {b.GenerateButton, "&Ok", "Alt+O"}, {b.CancelButton, "&Cancel", "Alt+C"}};
    for (const auto& t : texts) {
        t.button->setText(QCoreApplication::translate(context, t.text));
        // Must follow setText: a text with an ampersand sets its own mnemonic shortcut and would
        // overwrite this one. The key sequence is translated too, so it can follow a translated
        // label.
        t.button->setShortcut(QKeySequence(QCoreApplication::translate(context, t.accel)));
    }
}

// m_names copies the struct but not the characters behind its pointers, and languageChange reads
// them later. They must outlive the dialog, which holds for the string literals the derived
// constructors pass.
QVGenerationTabDialog::QVGenerationTabDialog(const QVGenerationTabDialogNames& names, QWidget* parent, const char* name,
                                             bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_names(names)
{
    setObjectName(QString::fromLatin1(name && *name ? name : names.className));
    setModal(modal);
    setSizePolicyKeepingHeightForWidth(this, QSizePolicy::Expanding);
    setMinimumSize(0, 0);

    mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QString::fromLatin1(names.className) + QStringLiteral("Layout"));
    mainLayout->setContentsMargins(2, 2, 2, 2);
    mainLayout->setSpacing(5);
    Tab = new QTabWidget(this);
    Tab->setObjectName(QStringLiteral("Tab"));
    Tab->setTabShape(QTabWidget::Rounded);
    TabPage = new QWidget(Tab);
    TabPage->setObjectName(QStringLiteral("TabPage"));
    Tab->addTab(TabPage, QString());
    mainLayout->addWidget(Tab);

    m_buttons = qvBuildGenerationButtons(this, mainLayout);
    ActionLayout = m_buttons.ActionLayout;
    DefaultButton = m_buttons.DefaultButton;
    DefaultButton->setEnabled(names.defaultsEnabled);
    GenerateButton = m_buttons.GenerateButton;
    CancelButton = m_buttons.CancelButton;

    // Comes after m_buttons is filled, since it writes to those buttons, and before resize, since
    // the texts affect the minimum size hint. Called from a constructor, it runs this class's
    // version even if a derived class overrides it.
    languageChange();
    resize(QSize(names.width, names.height).expandedTo(minimumSizeHint()));
}

void QVGenerationTabDialog::languageChange()
{
    setWindowTitle(QCoreApplication::translate(m_names.className, m_names.caption));
    // After the placeholder's tab is removed, indexOf gives -1 and setTabText changes nothing, so
    // the labels of the real pages stay as they are.
    Tab->setTabText(Tab->indexOf(TabPage), QCoreApplication::translate(m_names.className, "Dummy"));
    qvSetGenerationButtonTexts(m_buttons, m_names.className);
}

QVAppLogicTestGenDlg::QVAppLogicTestGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVGenerationTabDialog({"QVAppLogicTestGenDlg", "Generation configuration (Logic Test)", 580, 455, true}, parent,
                            name, modal, flags)
{
}

QVAppMemoryTestGenDlg::QVAppMemoryTestGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVGenerationTabDialog({"QVAppMemoryTestGenDlg", "Generation configuration (Memory Test)", 580, 455, true}, parent,
                            name, modal, flags)
{
}

QVAppNANDFlashProgramGenDlg::QVAppNANDFlashProgramGenDlg(QWidget* parent, const char* name, bool modal,
                                                         Qt::WindowFlags flags)
    : QVGenerationTabDialog({"QVAppNANDFlashProgramGenDlg", "NAND Flash Program application", 629, 455, false}, parent,
                            name, modal, flags)
{
}

QVAppFlashTestGenDlg::QVAppFlashTestGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVGenerationTabDialog({"QVAppFlashTestGenDlg", "Flash Program application", 629, 455, false}, parent, name,
                            modal, flags)
{
}

void qvFillGenerationTabs(QVGenerationTabDialog* dialog, QWidget* pinAssignPage, QWidget* pinFollowPage,
                          QWidget* elementsPage, QWidget* settingsPage)
{
    // Takes off whatever tab is first, so this is meant for a newly built dialog; a second call
    // would remove the pin assignment tab. removeTab does not delete the page, so TabPage stays a
    // valid pointer.
    dialog->Tab->removeTab(0);
    // The title is read once, here; a later change of the page's window title does not reach the
    // tab.
    dialog->Tab->insertTab(0, pinAssignPage, pinAssignPage->windowTitle());
    dialog->Tab->insertTab(1, pinFollowPage, pinFollowPage->windowTitle());
    int next = 2;
    if (settingsPage)
        dialog->Tab->insertTab(next++, settingsPage, settingsPage->windowTitle());
    // With a settings page next is 3 at this point, without one it is 2. Insertion and removal use
    // the same index, so the tabs before it keep their positions.
    if (elementsPage) {
        dialog->Tab->insertTab(next, elementsPage, elementsPage->windowTitle());
        dialog->Tab->removeTab(next);
    }
}
