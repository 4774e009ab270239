// The file updater's preferences page: which files the update dialog shows, and the file-compare
// program with its argument template. The page works on the host values "Changed", "Missing",
// "All", "DiffEditor" and "DiffEditorParms".
#pragma once

#include <qvframework/qviplugin.h>

#include <QDialog>

namespace Ui {
class PreferencesForm;
}
class QCheckBox;
class QLineEdit;
class QPushButton;

// The designer form; its browse and default handlers do nothing.
class PreferencesForm : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesForm(QWidget* parent = nullptr);
    ~PreferencesForm() override;

    QCheckBox* changedCheckBox;
    QCheckBox* missingCheckBox;
    QCheckBox* allCheckBox;
    QLineEdit* diffEditorEdit;
    QLineEdit* parametersEdit;
    QPushButton* browseButton;
    QPushButton* defaultButton;

public slots:
    virtual void on_browseButton_clicked() {}
    virtual void on_defaultButton_clicked() {}

private:
    Ui::PreferencesForm* m_ui;
};

// The default compare program: "WinMerge/WinMergeU" below the folder of the environment variable
// ProgramFiles, else below ProgramFiles(x86); empty when neither exists.
QString defaultCompareTool();
// The argument template that goes with a compare program: "/e /wl /wr %1 %2" when the program is
// set, "%1 %2" without one; a given non-empty template is kept.
QString compareTemplate(const QString& program, const QString& givenTemplate);

// The three "Show" boxes and their rule: at least one of Changed and Missing stays on, and All on
// disables both.
void applyShowRules(QCheckBox* changed, QCheckBox* missing, QCheckBox* all);

class PreferencesDlg : public PreferencesForm, public QViSettingsPage {
    Q_OBJECT
public:
    explicit PreferencesDlg(QWidget* parent = nullptr);

    // The widgets from the host values (all off and both edits empty without the host).
    void readSettings();

    void apply() override;
    void cancel() override { reject(); }
    QWidget* widget() override { return this; }
    QPixmap icon() override;
    QString title() override { return QStringLiteral("Sarvik"); }

public slots:
    void on_browseButton_clicked() override;
    void on_defaultButton_clicked() override;
};
