/*
 * Constructs the three element forms by one sequence: name the widget, let uic build the children,
 * finish layout and size, then set the texts. The forms differ in the column resize mode, the
 * smallest height and the group layouts they hand to finishForm.
 */
#include "qvelementtabs.h"

#include <QHeaderView>

namespace {

enum class ColumnResize { AllColumns, NoColumn };

// What uic leaves to the form's constructor: the pane's layout carries the pane's name, the group
// boxes keep their rows at the top, the list's column resize mode, and the smallest size.
void finishForm(QWidget* form, QLayout* pane, QTreeWidget* list, ColumnResize resize, QSize smallest,
                std::initializer_list<QLayout*> groupLayouts)
{
    pane->setObjectName(QStringLiteral("layout2"));
    for (QLayout* l : groupLayouts)
        l->setAlignment(Qt::AlignTop);
    // Stretch divides the list's width among the columns and keeps the user from dragging them;
    // Interactive leaves the widths to the user.
    list->header()->setSectionResizeMode(resize == ColumnResize::AllColumns ? QHeaderView::Stretch
                                                                             : QHeaderView::Interactive);
    // Width and height are compared separately: with 576 x 434 and a hint of 600 x 400 the form
    // opens at 600 x 434. This is only the opening size, not a lower limit.
    form->resize(smallest.expandedTo(form->minimumSizeHint()));
}

void nameForm(QWidget* form, const char* name)
{
    if (name && *name)
        form->setObjectName(QString::fromLatin1(name));
}

} // namespace

QVAppNANDFlashProgramElementsTab::QVAppNANDFlashProgramElementsTab(QWidget* parent, const char* name,
                                                                   Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // Has to come before setupUi, because uic's code sets the form's object name only while it is
    // still empty.
    nameForm(this, name);
    setupUi(this);
    finishForm(this, layout2Layout, partsListView, ColumnResize::AllColumns, QSize(576, 434), {groupBox1Layout});
    languageChange();
}

void QVAppNANDFlashProgramElementsTab::languageChange()
{
    retranslateUi(this);
}

QVAppFlashTestElementsTab::QVAppFlashTestElementsTab(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    nameForm(this, name);
    setupUi(this);
    finishForm(this, layout2Layout, partsListView, ColumnResize::AllColumns, QSize(576, 434),
               {buttonGroup1Layout, groupBox1Layout});
    languageChange();
}

void QVAppFlashTestElementsTab::languageChange()
{
    retranslateUi(this);
}

QVAppMemoryTestElementsTab::QVAppMemoryTestElementsTab(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    nameForm(this, name);
    setupUi(this);
    finishForm(this, layout2Layout, partsListView, ColumnResize::NoColumn, QSize(576, 435),
               {buttonGroup1Layout, groupBox1Layout});
    languageChange();
}

void QVAppMemoryTestElementsTab::languageChange()
{
    retranslateUi(this);
}
