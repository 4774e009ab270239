// The designer form of the board-to-board settings (QVAppBoard2BoardGenSettingsWidget.ui, through
// uic): the option boxes and the limits; the requested-use row is hidden.
#pragma once

#include "ui_QVAppBoard2BoardGenSettingsWidget.h"

#include <QWidget>

class QVAppBoard2BoardGenSettingsWidget : public QWidget, public Ui::QVAppBoard2BoardGenSettingsWidget {
    Q_OBJECT
public:
    explicit QVAppBoard2BoardGenSettingsWidget(QWidget* parent = nullptr, const char* name = nullptr,
                                               Qt::WindowFlags fl = {});
    ~QVAppBoard2BoardGenSettingsWidget() override;

public slots:
    virtual void setDefaults() {}

protected slots:
    virtual void languageChange() { retranslateUi(this); }
};
