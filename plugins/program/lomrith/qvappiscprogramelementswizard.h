// The generation page "ISC targets" of the IEEE 1532 program plug-in: the boards of the project
// with, under each, the programmable devices that the application record can program. The user
// checks the devices to program and gives each its IEEE 1532 input (*.isc) and output (*.iot) file;
// applying the page writes one device element per checked device into the record. Also the
// generation dialog of the plug-in.
#pragma once

#include <qvpldprogramplugin.h>
#include <runnerpage.h>

#include <istorn/qvpldprogram.h>
#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QTreeWidgetItem>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTreeWidget;

// A board (kind 0) or device (kind 1) item of the device tree, with the device's type and files.
class QVISCCheckListItem : public QTreeWidgetItem {
public:
    enum { Rtti = 1002 };
    enum Kind { Board = 0, Device = 1 };
    QVISCCheckListItem(QTreeWidgetItem* parent, const QString& text);
    int rtti() const { return type(); }

    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = kind; }
    QString deviceType() const { return m_deviceType; }
    void setDeviceType(const QString& type) { m_deviceType = type; }
    QString outputFile() const { return m_outputFile; }
    void setOutputFile(const QString& file) { m_outputFile = file; }
    QString inputFile() const { return m_inputFile; }
    void setInputFile(const QString& file) { m_inputFile = file; }
    bool isOn() const { return checkState(0) == Qt::Checked; }
    void setOn(bool on) { setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }

private:
    int m_kind = Board;
    QString m_deviceType;
    QString m_outputFile;
    QString m_inputFile;
};

class QVAppISCProgramElementsWizard : public QWidget, public QVAppWizardPage2, public QVApp {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    explicit QVAppISCProgramElementsWizard(QViAppGen* owner);
    ~QVAppISCProgramElementsWizard() override;

    // ---- QVAppWizardPage2 ----
    // A new record of the test configuration (a copy of the template application when one is
    // named), then the tree.
    void newApplication(const QString& testConfigId, const QString& templateAppId) override;
    // The checked devices into the record, in tree order. A device the record refuses ends its
    // board (the next board follows) and is reported; false then.
    bool applyPage(const QString& applicationName) override;
    // Generates the application when accepted; the page forgets its records.
    void acceptApplication(const QString& applicationId, bool accepted) override;
    // The new record goes out of its configuration again and a changed one comes back.
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString& text) override;
    // A copy of the configuration's application takes its place, then the tree.
    void modifyApplication(const QString& testConfigId) override;

    QVPldProgramIsc* record() const { return m_records.working(); }
    QVPldProgramIsc* previousRecord() const { return m_records.stored(); }
    QTreeWidget* tree() const { return m_PartsList; }

protected slots:
    virtual void languageChange();
    virtual void browseForOutputFile();
    virtual void browseForInputFile();
    virtual void selectionChanged(QTreeWidgetItem* item);
    virtual void inputTextChanged(const QString& text);
    virtual void outputTextChanged(const QString& text);

private:
    void clearFileFields();
    void fillTree();
    QVISCCheckListItem* selectedIscItem() const;

    QViAppGen* m_owner;
    QVRunnerPageRecords<QVPldProgramIsc> m_records;
    QTreeWidgetItem* m_root = nullptr;
    QTreeWidget* m_PartsList = nullptr;
    QLineEdit* m_inputEdit = nullptr;
    QLineEdit* m_outputEdit = nullptr;
    QPushButton* m_browseInput = nullptr;
    QPushButton* m_browseOutput = nullptr;
    class QGroupBox* m_groupBox = nullptr;
    class QLabel* m_hint = nullptr;
    class QLabel* m_inputLabel = nullptr;
    class QLabel* m_outputLabel = nullptr;
};

class QVAppISCProgramGenDlg : public QVPldProgramGenDlg {
    Q_OBJECT
public:
    explicit QVAppISCProgramGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                   Qt::WindowFlags flags = {});
};
