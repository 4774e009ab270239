#include "qvapppullupdowngensettingswidget.h"

#include <QtGlobal>

QVAppPullUpDownGenSettingsWidget::QVAppPullUpDownGenSettingsWidget(QWidget* parent, const char* name,
                                                                   Qt::WindowFlags fl)
    : QWidget(parent, fl)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    languageChange();
}

QVAppPullUpDownGenSettingsWidget::~QVAppPullUpDownGenSettingsWidget() = default;

void QVAppPullUpDownGenSettingsWidget::setDefaults()
{
    qWarning("QVAppPullUpDownGenSettingsWidget::setDefaults(): Not implemented yet");
}
