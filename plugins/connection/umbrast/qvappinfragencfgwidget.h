// The designer form of the infrastructure settings (QVAppInfraGenCfgWidget.ui, through uic): an
// infrastructure-only application has no generation settings, so the form holds no controls.
#pragma once

#include "ui_QVAppInfraGenCfgWidget.h"

#include <QWidget>

class QVAppInfraGenCfgWidget : public QWidget, public Ui::QVAppInfraGenCfgWidget {
    Q_OBJECT
public:
    explicit QVAppInfraGenCfgWidget(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags fl = {})
        : QWidget(parent, fl)
    {
        setupUi(this);
        setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("QVAppInfraGenCfgWidget"));
        languageChange();
        resize(QSize(625, 378).expandedTo(minimumSizeHint()));
    }

public slots:
    virtual void setDefaults() {}

protected slots:
    virtual void languageChange() { retranslateUi(this); }
};
