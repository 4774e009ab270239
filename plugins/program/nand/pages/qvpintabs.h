// The designer forms of the pin assignment and pin follow pages, one class per plug-in (uic
// builds them from three .ui files: the NAND pin assignment form nests its button column, the
// other pin assignment forms use the grid, the pin follow forms are all alike). No logic.
#pragma once

#include "ui_qvpinassigngridtab.h"
#include "ui_qvpinassignnestedtab.h"
#include "ui_qvpinfollowtab.h"

#include <QWidget>

class QVAppNANDFlashProgramPinAssignTab : public QWidget, public Ui::QVPinAssignNestedTab {
    Q_OBJECT
public:
    explicit QVAppNANDFlashProgramPinAssignTab(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class QVAppNANDFlashProgramPinFollowTab : public QWidget, public Ui::QVPinFollowTab {
    Q_OBJECT
public:
    explicit QVAppNANDFlashProgramPinFollowTab(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class QVAppFlashTestPinAssignTab : public QWidget, public Ui::QVPinAssignGridTab {
    Q_OBJECT
public:
    explicit QVAppFlashTestPinAssignTab(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class QVAppFlashTestPinFollowTab : public QWidget, public Ui::QVPinFollowTab {
    Q_OBJECT
public:
    explicit QVAppFlashTestPinFollowTab(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class QVAppLogicTestPinAssignTab : public QWidget, public Ui::QVPinAssignGridTab {
    Q_OBJECT
public:
    explicit QVAppLogicTestPinAssignTab(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class QVAppLogicTestPinFollowTab : public QWidget, public Ui::QVPinFollowTab {
    Q_OBJECT
public:
    explicit QVAppLogicTestPinFollowTab(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class QVAppMemoryTestPinAssignTab : public QWidget, public Ui::QVPinAssignGridTab {
    Q_OBJECT
public:
    explicit QVAppMemoryTestPinAssignTab(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class QVAppMemoryTestPinFollowTab : public QWidget, public Ui::QVPinFollowTab {
    Q_OBJECT
public:
    explicit QVAppMemoryTestPinFollowTab(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};
