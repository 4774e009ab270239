// The designer forms of the flash runner (built by uic from the .ui files of this folder): the
// generation page's form and the associated flash application chooser's form. Their own slot bodies
// only warn; the page and the chooser give them their work.
#pragma once

#include "ui_qvappflashplayerelementstab.h"
#include "ui_qvassociatedflashappform.h"

#include <QDialog>
#include <QWidget>

class QVAppFlashPlayerElementsTab : public QWidget, public Ui::QVAppFlashPlayerElementsTab {
    Q_OBJECT
public:
    explicit QVAppFlashPlayerElementsTab(QWidget* parent = nullptr, const char* name = nullptr,
                                         Qt::WindowFlags flags = {});

public slots:
    virtual void on_browseButton_click();
    virtual void on_GENbrowseButton_click();
    virtual void on_GENcomboBox_activate(const QString& text);

protected slots:
    virtual void languageChange();
};

class QVAssociatedFlashAppForm : public QDialog, public Ui::QVAssociatedFlashAppForm {
    Q_OBJECT
public:
    explicit QVAssociatedFlashAppForm(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                      Qt::WindowFlags flags = {});

public slots:
    virtual void slotFlashAppSelectionChanged();

protected slots:
    virtual void languageChange();
};
