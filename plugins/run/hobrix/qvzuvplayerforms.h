// The designer forms of the 1532 runner (built by uic from the .ui files of this folder): the
// generation page's form and the generation dialog, whose widget stack takes the page. The form's
// own slot bodies only warn; the page gives two of them their work.
#pragma once

#include "ui_qvappzuvplayergencfgwidget.h"
#include "ui_qvappzuvplayergendlg.h"

#include <QDialog>
#include <QWidget>

class QVAppZUVPlayerGenCfgWidget : public QWidget, public Ui::QVAppZUVPlayerGenCfgWidget {
    Q_OBJECT
public:
    explicit QVAppZUVPlayerGenCfgWidget(QWidget* parent = nullptr, const char* name = nullptr,
                                        Qt::WindowFlags flags = {});

public slots:
    virtual void on_genBrowseButton_click();
    virtual void on_zuvBrowseButton_click();
    virtual void on_iniBrowseButton_click();
    virtual void on_GENcomboBox_activate(const QString& text);
    virtual void on_PPCcomboBox_activated(const QString& text);

protected slots:
    virtual void languageChange();
};

class QVAppZUVPlayerGenDlg : public QDialog, public Ui::QVAppZUVPlayerGenDlg {
    Q_OBJECT
public:
    explicit QVAppZUVPlayerGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});

protected slots:
    virtual void languageChange();
};
