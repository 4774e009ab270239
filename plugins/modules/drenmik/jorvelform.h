// The designer form of the OPT/TPL creation dialog: the number of probes and whether a TPL file is
// wanted. Its own button slots only warn; JorvelDialog gives them their work.
#pragma once

#include <QDialog>

namespace Ui {
class JorvelForm;
}

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

class JorvelForm : public QDialog {
    Q_OBJECT
public:
    explicit JorvelForm(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false);
    ~JorvelForm() override;

    QLabel* textLabel1;
    QSpinBox* probesSpinBox;
    QCheckBox* createTPLCheckBox;
    QPushButton* okButton;
    QPushButton* cancelButton;

public slots:
    virtual void slotOkButtonClicked();
    virtual void slotCancelButtonClicked();

protected slots:
    virtual void languageChange();

private:
    Ui::JorvelForm* m_ui;
};
