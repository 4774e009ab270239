/*
 * Builds the pull-up/down option form from its generated layout, sets its texts, and only then
 * settles widths and size, because those depend on the texts.
 */
#include "qvapppullupdowngensettingswidget.h"

#include <QLabel>

#include <QtGlobal>

QVAppPullUpDownGenSettingsWidget::QVAppPullUpDownGenSettingsWidget(QWidget* parent, const char* name,
                                                                   Qt::WindowFlags fl)
    : QWidget(parent, fl)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    languageChange();
    // The labels keep at least their designed width of 155 and never cut their text.
    for (QLabel* label : {textLabel1, textLabel1_2, textLabel1_2_2})
        label->setMinimumWidth(qMax(155, label->sizeHint().width()));
    // Takes the larger value in each direction: a minimum hint of 320 x 200 gives 320 x 366.
    resize(QSize(296, 366).expandedTo(minimumSizeHint()));
}

QVAppPullUpDownGenSettingsWidget::~QVAppPullUpDownGenSettingsWidget() = default;

void QVAppPullUpDownGenSettingsWidget::setDefaults()
{
    qWarning("QVAppPullUpDownGenSettingsWidget::setDefaults(): Not implemented yet");
}
