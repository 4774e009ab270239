// The designer forms of the SVF runner's generation page and dialog (QVAppYOSTRELSvfPlayerGenCfgWidget,
// QVAppYOSTRELSvfPlayerGenDlg) and, built with QV_YOSTREL_JEDEC, of the JEDEC runner's
// (QVAppYOSTRELJedecPlayer...): the settings form that the page derives from, and the dialog whose
// widget stack takes the page. The form's own slot bodies only warn; the page gives two of them work.
#pragma once

#ifdef QV_YOSTREL_JEDEC
#include "ui_qvappyostreljedecplayergencfgwidget.h"
#include "ui_qvappyostreljedecplayergendlg.h"
#define QV_YOSTREL_GENCFG QVAppYOSTRELJedecPlayerGenCfgWidget
#define QV_YOSTREL_GENDLG QVAppYOSTRELJedecPlayerGenDlg
#else
#include "ui_qvappyostrelsvfplayergencfgwidget.h"
#include "ui_qvappyostrelsvfplayergendlg.h"
#define QV_YOSTREL_GENCFG QVAppYOSTRELSvfPlayerGenCfgWidget
#define QV_YOSTREL_GENDLG QVAppYOSTRELSvfPlayerGenDlg
#endif

#include <QDialog>
#include <QWidget>

class QV_YOSTREL_GENCFG : public QWidget, public Ui::QV_YOSTREL_GENCFG {
    Q_OBJECT
public:
    explicit QV_YOSTREL_GENCFG(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    // The data file's line edit (SVFlineEdit or JEDEClineEdit).
    QLineEdit* dataLineEdit() const;

public slots:
    virtual void on_genBrowseButton_click();
    virtual void on_yostrelBrowseButton_click();
    virtual void on_GENcomboBox_activate(const QString& text);
    virtual void on_YOSTRELcomboBox_activated(const QString& text);

protected slots:
    virtual void languageChange();
};

class QV_YOSTREL_GENDLG : public QDialog, public Ui::QV_YOSTREL_GENDLG {
    Q_OBJECT
public:
    explicit QV_YOSTREL_GENDLG(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                               Qt::WindowFlags flags = {});

protected slots:
    virtual void languageChange();
};

using QVYostrelGenCfgWidget = QV_YOSTREL_GENCFG;
using QVYostrelGenDlg = QV_YOSTREL_GENDLG;
