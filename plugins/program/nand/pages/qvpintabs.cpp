/*
 * Builds the pin assignment and pin follow forms of the plug-ins. Each constructor takes the same
 * steps: it names the widget, lets the uic-made setupUi create the children and the top layout,
 * names that layout and sizes the form, then sets the texts. The order matters, because finishForm
 * uses a layout pointer that setupUi fills and a size hint that depends on the children.
 * languageChange sets the texts again and can be called later without rebuilding anything.
 */
#include "qvpintabs.h"

namespace {

// Names the form after its class unless a name is given, and its top layout after the form.
void nameForm(QWidget* form, const char* name, const char* className)
{
    // A null name and an empty one both fall back to the class name; the null test comes first so
    // that a null pointer is not read. The form is named before setupUi, which sets an object name
    // only where none is set.
    form->setObjectName(QString::fromLatin1(name && *name ? name : className));
}

void finishForm(QWidget* form, QLayout* top, const char* className)
{
    // The layout takes its name from className even when the form was given another name.
    top->setObjectName(QString::fromLatin1(className) + QStringLiteral("Layout"));
    // expandedTo takes the larger value in each direction: a minimum hint of 640 x 300 gives a
    // form of 640 x 408.
    form->resize(QSize(600, 408).expandedTo(form->minimumSizeHint()));
}

} // namespace

QVAppNANDFlashProgramPinAssignTab::QVAppNANDFlashProgramPinAssignTab(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    nameForm(this, name, "QVAppNANDFlashProgramPinAssignTab");
    setupUi(this);
    finishForm(this, QVAppPinAssignTabLayout, "QVAppNANDFlashProgramPinAssignTab");
    // Called from a constructor, a virtual method runs this class's version, even when a derived
    // class overrides it.
    languageChange();
}

void QVAppNANDFlashProgramPinAssignTab::languageChange()
{
    retranslateUi(this);
}

QVAppNANDFlashProgramPinFollowTab::QVAppNANDFlashProgramPinFollowTab(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    nameForm(this, name, "QVAppNANDFlashProgramPinFollowTab");
    setupUi(this);
    finishForm(this, QVAppPinFollowTabLayout, "QVAppNANDFlashProgramPinFollowTab");
    languageChange();
}

void QVAppNANDFlashProgramPinFollowTab::languageChange()
{
    retranslateUi(this);
}

QVAppFlashTestPinAssignTab::QVAppFlashTestPinAssignTab(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    nameForm(this, name, "QVAppFlashTestPinAssignTab");
    setupUi(this);
    finishForm(this, QVAppPinAssignTabLayout, "QVAppFlashTestPinAssignTab");
    languageChange();
}

void QVAppFlashTestPinAssignTab::languageChange()
{
    retranslateUi(this);
}

QVAppFlashTestPinFollowTab::QVAppFlashTestPinFollowTab(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    nameForm(this, name, "QVAppFlashTestPinFollowTab");
    setupUi(this);
    finishForm(this, QVAppPinFollowTabLayout, "QVAppFlashTestPinFollowTab");
    languageChange();
}

void QVAppFlashTestPinFollowTab::languageChange()
{
    retranslateUi(this);
}

QVAppLogicTestPinAssignTab::QVAppLogicTestPinAssignTab(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    nameForm(this, name, "QVAppLogicTestPinAssignTab");
    setupUi(this);
    finishForm(this, QVAppPinAssignTabLayout, "QVAppLogicTestPinAssignTab");
    languageChange();
}

void QVAppLogicTestPinAssignTab::languageChange()
{
    retranslateUi(this);
}

QVAppLogicTestPinFollowTab::QVAppLogicTestPinFollowTab(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    nameForm(this, name, "QVAppLogicTestPinFollowTab");
    setupUi(this);
    finishForm(this, QVAppPinFollowTabLayout, "QVAppLogicTestPinFollowTab");
    languageChange();
}

void QVAppLogicTestPinFollowTab::languageChange()
{
    retranslateUi(this);
}

QVAppMemoryTestPinAssignTab::QVAppMemoryTestPinAssignTab(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    nameForm(this, name, "QVAppMemoryTestPinAssignTab");
    setupUi(this);
    finishForm(this, QVAppPinAssignTabLayout, "QVAppMemoryTestPinAssignTab");
    languageChange();
}

void QVAppMemoryTestPinAssignTab::languageChange()
{
    retranslateUi(this);
}

QVAppMemoryTestPinFollowTab::QVAppMemoryTestPinFollowTab(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    nameForm(this, name, "QVAppMemoryTestPinFollowTab");
    setupUi(this);
    finishForm(this, QVAppPinFollowTabLayout, "QVAppMemoryTestPinFollowTab");
    languageChange();
}

void QVAppMemoryTestPinFollowTab::languageChange()
{
    retranslateUi(this);
}
