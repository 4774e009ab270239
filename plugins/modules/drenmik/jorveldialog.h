// The OPT/TPL creation dialog: OK accepts, Cancel rejects.
#pragma once

#include "jorvelform.h"

class JorvelDialog : public JorvelForm {
    Q_OBJECT
public:
    explicit JorvelDialog(QWidget* parent = nullptr, const char* name = "JorvelDialog", bool modal = true);

public slots:
    void slotOkButtonClicked() override;
    void slotCancelButtonClicked() override;
};
