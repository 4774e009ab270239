// The designer form of the pull-up/down settings (QVAppPullUpDownGenSettingsWidget.ui, through
// uic): the option boxes and the limits.
#pragma once

#include "ui_QVAppPullUpDownGenSettingsWidget.h"

#include <QWidget>

class QVAppPullUpDownGenSettingsWidget : public QWidget, public Ui::QVAppPullUpDownGenSettingsWidget {
    Q_OBJECT
public:
    explicit QVAppPullUpDownGenSettingsWidget(QWidget* parent = nullptr, const char* name = nullptr,
                                              Qt::WindowFlags fl = {});
    ~QVAppPullUpDownGenSettingsWidget() override;

public slots:
    virtual void setDefaults();

protected slots:
    virtual void languageChange() { retranslateUi(this); }
};
