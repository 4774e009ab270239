// The generation dialogs of the test and programming plug-ins: a tab dialog that the plug-in
// object fills with its pin pages (and, for the NAND program, its settings page) when it is built.
// The dialogs have no logic: "&Ok" accepts, "&Cancel" closes, "&Defaults" is connected to nothing.
// Four classes share one form; they differ only in names, caption, initial size and whether
// "&Defaults" can be pressed. The button row is shared with the memory cluster test's stack dialog.
#pragma once

#include <QDialog>

class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QTabWidget;
class QVBoxLayout;

// The row of buttons under a generation dialog's pages: "DefaultButton", a spacer, "GenerateButton"
// (the default button) and "CancelButton", in "ActionLayout" (margin 0, spacing 11), added to main.
// The buttons' texts are set by the dialog's languageChange (qvSetGenerationButtonTexts).
struct QVGenerationButtons {
    QHBoxLayout* ActionLayout = nullptr;
    QPushButton* DefaultButton = nullptr;
    QSpacerItem* spacer = nullptr;
    QPushButton* GenerateButton = nullptr;
    QPushButton* CancelButton = nullptr;
};
QVGenerationButtons qvBuildGenerationButtons(QDialog* dialog, QBoxLayout* main);
void qvSetGenerationButtonTexts(const QVGenerationButtons& buttons, const char* context);

// What tells the four tab dialogs apart.
struct QVGenerationTabDialogNames {
    const char* className; // object name when none is given, translator context
    const char* caption;
    int width;
    int height;
    bool defaultsEnabled;
};

class QVGenerationTabDialog : public QDialog {
    Q_OBJECT
public:
    QVBoxLayout* mainLayout = nullptr;
    QTabWidget* Tab = nullptr;
    QWidget* TabPage = nullptr;
    QHBoxLayout* ActionLayout = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* GenerateButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    virtual void Init() {}

protected slots:
    // Sets the caption and the texts of the placeholder tab and the buttons.
    virtual void languageChange();

protected:
    QVGenerationTabDialog(const QVGenerationTabDialogNames& names, QWidget* parent, const char* name, bool modal,
                          Qt::WindowFlags flags);

private:
    QVGenerationTabDialogNames m_names;
    QVGenerationButtons m_buttons;
};

// The logic test's dialog.
class QVAppLogicTestGenDlg : public QVGenerationTabDialog {
    Q_OBJECT
public:
    explicit QVAppLogicTestGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});
};

// The memory test's dialog: the logic test's with other names and caption.
class QVAppMemoryTestGenDlg : public QVGenerationTabDialog {
    Q_OBJECT
public:
    explicit QVAppMemoryTestGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                   Qt::WindowFlags flags = {});
};

// The NAND flash program's dialog ("&Defaults" disabled).
class QVAppNANDFlashProgramGenDlg : public QVGenerationTabDialog {
    Q_OBJECT
public:
    explicit QVAppNANDFlashProgramGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                         Qt::WindowFlags flags = {});
};

// The flash test's dialog: the NAND one with other names and caption.
class QVAppFlashTestGenDlg : public QVGenerationTabDialog {
    Q_OBJECT
public:
    explicit QVAppFlashTestGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});
};

// Fills a tab dialog as a plug-in object does when it is built: the placeholder tab goes, the pin
// assignment page becomes tab 0 and the pin follow page tab 1, each labelled with its caption; a
// settings page (NAND program) becomes tab 2. An elements page (flash test, NAND program) is
// inserted after them and its tab removed again, so it stays a child of the dialog without a tab.
void qvFillGenerationTabs(QVGenerationTabDialog* dialog, QWidget* pinAssignPage, QWidget* pinFollowPage,
                          QWidget* elementsPage = nullptr, QWidget* settingsPage = nullptr);
