#include "qvappboard2boardgensettingswidget.h"

QVAppBoard2BoardGenSettingsWidget::QVAppBoard2BoardGenSettingsWidget(QWidget* parent, const char* name,
                                                                     Qt::WindowFlags fl)
    : QWidget(parent, fl)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    languageChange();
    RequestedUseLabel->hide();
    RequestedUse->hide();
}

QVAppBoard2BoardGenSettingsWidget::~QVAppBoard2BoardGenSettingsWidget() = default;
