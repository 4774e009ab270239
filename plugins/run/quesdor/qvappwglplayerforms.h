// The designer form of the WGL file page (QVAppWGLPlayerGenCfgWidget) and the generation dialog
// shell (QVAppWGLPlayerGenDlg) whose widget stack takes the page. The form's own slot bodies only
// warn; the page gives the browse slot its work.
#pragma once

#include "ui_qvappwglplayergencfgwidget.h"

#include <qvgendlgshell.h>

#include <QWidget>

class QDomDocument;

class QVAppWGLPlayerGenCfgWidget : public QWidget, public Ui::QVAppWGLPlayerGenCfgWidget {
    Q_OBJECT
public:
    explicit QVAppWGLPlayerGenCfgWidget(QWidget* parent = nullptr, const char* name = nullptr,
                                        Qt::WindowFlags flags = {});

public slots:
    virtual void setDefaults();
    virtual void on_WGLBrowseButton_click();
    virtual void on_CONBrowseButton_click();

protected slots:
    virtual void languageChange();
};

class QVAppWGLPlayerGenDlg : public QVGenDlgShell {
    Q_OBJECT
public:
    explicit QVAppWGLPlayerGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});

public slots:
    virtual void Init(QDomDocument*) {}
};
