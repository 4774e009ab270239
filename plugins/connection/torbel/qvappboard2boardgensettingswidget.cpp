/*
 * Sets up the generation settings widget from its designer form: the texts come first, because the
 * label widths are measured from them, and the overall size follows from those widths.
 */
#include "qvappboard2boardgensettingswidget.h"

#include <QLabel>

QVAppBoard2BoardGenSettingsWidget::QVAppBoard2BoardGenSettingsWidget(QWidget* parent, const char* name,
                                                                     Qt::WindowFlags fl)
    : QWidget(parent, fl)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    languageChange();
    // The labels keep at least their designed width of 155 and never cut their text.
    for (QLabel* label : {textLabel1, textLabel1_2, RequestedUseLabel, textLabel1_2_2})
        label->setMinimumWidth(qMax(155, label->sizeHint().width()));
    // The designed size is a lower bound; wider labels enlarge it.
    resize(QSize(368, 375).expandedTo(minimumSizeHint()));
    RequestedUseLabel->hide();
    RequestedUse->hide();
}

QVAppBoard2BoardGenSettingsWidget::~QVAppBoard2BoardGenSettingsWidget() = default;
