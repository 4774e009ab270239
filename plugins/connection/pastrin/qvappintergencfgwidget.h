// The designer form of the interconnect settings (QVAppInterGenCfgWidget.ui, through uic): the
// pattern, option and limit widgets; the bus-driver groups follow their pattern boxes.
#pragma once

#include "ui_QVAppInterGenCfgWidget.h"

#include <QWidget>

class QVAppInterGenCfgWidget : public QWidget, public Ui::QVAppInterGenCfgWidget {
    Q_OBJECT
public:
    explicit QVAppInterGenCfgWidget(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags fl = {});
    ~QVAppInterGenCfgWidget() override;

public slots:
    // Each looks at its pattern boxes, not at the argument.
    virtual void enableWalkingGroup(bool);
    virtual void enableBusStuckatGroup(bool);
    virtual void setDefaults() {}
    virtual void enableBridgingGroup(bool);

protected slots:
    virtual void languageChange() { retranslateUi(this); }
};
