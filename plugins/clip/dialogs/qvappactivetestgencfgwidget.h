// The form of the generation page: an empty settings widget. Its slots are connected to nothing;
// each only says that it is not implemented.
#pragma once

#include "ui_qvappactivetestgencfgwidget.h"

#include <QString>
#include <QWidget>

class QVAppActiveTestGenCfgWidget : public QWidget, public Ui::QVAppActiveTestGenCfgWidget {
    Q_OBJECT
public:
    explicit QVAppActiveTestGenCfgWidget(QWidget* parent = nullptr, const char* name = nullptr,
                                         Qt::WindowFlags flags = {});

public slots:
    virtual void on_SENTHIKbrowseButton_click();
    virtual void on_CONbrowseButton_click();
    virtual void on_GENbrowseButton_click();
    virtual void on_BINbrowseButton_click();
    virtual void on_comboApplicationType_activate(const QString&);
    virtual void on_GENcomboBox_activate(const QString&);
    virtual void on_SENTHIKcomboBox_activated(const QString&);
};
