// The designer forms of the three element selection pages: the device tree "partsListView" beside
// the mode box "modeselectBox" (and, in the flash and memory test forms, the "Type" group with the
// single-device and banking buttons). Built by uic from the .ui files of this folder; no logic.
#pragma once

#include "ui_qvappflashtestelementstab.h"
#include "ui_qvappmemorytestelementstab.h"
#include "ui_qvappnandflashprogramelementstab.h"

#include <QWidget>

class QVAppNANDFlashProgramElementsTab : public QWidget, public Ui::QVAppNANDFlashProgramElementsTab {
    Q_OBJECT
public:
    explicit QVAppNANDFlashProgramElementsTab(QWidget* parent = nullptr, const char* name = nullptr,
                                              Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class QVAppFlashTestElementsTab : public QWidget, public Ui::QVAppFlashTestElementsTab {
    Q_OBJECT
public:
    explicit QVAppFlashTestElementsTab(QWidget* parent = nullptr, const char* name = nullptr,
                                       Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class QVAppMemoryTestElementsTab : public QWidget, public Ui::QVAppMemoryTestElementsTab {
    Q_OBJECT
public:
    explicit QVAppMemoryTestElementsTab(QWidget* parent = nullptr, const char* name = nullptr,
                                        Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};
