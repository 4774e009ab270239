// The device page of the PLD JEDEC, SVF and STAPL programs: the boards of the project with, under
// each, the devices the record can program; the user switches one device on (at most one in the
// whole tree) and names its input file. Applying the page writes that device into the working
// record. One source for the three plug-ins: each derives its page class from QVPldPageWith over
// its record class and gives its texts.
#pragma once

#include <runnerpage.h>

#include <istorn/qvpldprogram.h>
#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QTreeWidgetItem>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QViAppGen;

struct QVPldPageTexts {
    const char* objectName;      // "RXMProgElementsWizard"
    const char* caption;         // "Select JEDEC programming target"
    const char* fileCaption;     // "Select JEDEC input file"
    QList<QPair<const char*, const char*>> fileTypes; // ("JEDEC Standard", "*.jed"), ...
    const char* messageCaption;  // "PLD JEDEC Program"
    const char* missingFile;     // "JEDEC input file is required."
    const char* helpModule;      // "Application PLD RXM Program Plugin"
    const char* imagePrefix;     // the plug-in's image collection (":/mevrod/images/")
};

// A board (kind 0) or device (kind 1) item of the tree, with the device's type.
class QVPldCheckListItem : public QTreeWidgetItem {
public:
    enum { Rtti = 1002 };
    enum Kind { Board = 0, Device = 1 };
    QVPldCheckListItem(QTreeWidgetItem* parent, const QString& text);
    int rtti() const { return type(); }
    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = kind; }
    QString deviceType() const { return m_deviceType; }
    void setDeviceType(const QString& type) { m_deviceType = type; }
    bool isOn() const { return checkState(0) == Qt::Checked; }
    void setOn(bool on) { setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }

private:
    int m_kind = Board;
    QString m_deviceType;
};

class QVPldProgramPage : public QWidget, public QVAppWizardPage2, public QVApp {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    // owner: the plug-in object's generation interface (generates on accept).
    QVPldProgramPage(QViAppGen* owner, const QVPldPageTexts& texts);

    // ---- QVAppWizardPage2 ----
    void newApplication(const QString& testConfigId, const QString& templateAppId) override;
    // Refused with the missing-file message while a device is on without an input file; else the
    // device into the record. A device the record refuses ends its board and is reported (false).
    bool applyPage(const QString& applicationName) override;
    void acceptApplication(const QString& applicationId, bool accepted) override;
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString&) override {}
    // The stored device is the one switched on (the first device only when none is stored).
    void modifyApplication(const QString& testConfigId) override;

    QTreeWidget* tree() const { return m_PartsList; }
    QLineEdit* inputEdit() const { return m_inputEdit; }
    virtual QVPldProgramBase* record() const = 0;

public slots:
    virtual void languageChange();
    virtual void browseForInputFile();
    virtual void selectionChanged(QTreeWidgetItem* item);

protected:
    virtual bool startNew(const QString& testConfigId, const QViApplication* templ) = 0;
    virtual bool startEdit(const QString& testConfigId) = 0;
    virtual void keepRecords() = 0;
    virtual void cancelRecords() = 0;

private:
    void buildDeviceTree();
    QList<QVPldCheckListItem*> deviceItems() const;

    QViAppGen* m_owner;
    QVPldPageTexts m_texts;
    QTreeWidgetItem* m_root = nullptr;
    QTreeWidget* m_PartsList = nullptr;
    QGroupBox* m_groupBox = nullptr;
    QLabel* m_textLabel1 = nullptr;
    QLabel* m_textLabel3 = nullptr;
    QLineEdit* m_inputEdit = nullptr;
    QPushButton* m_browse = nullptr;
    QVPldCheckListItem* m_stored = nullptr;
};

template <class Record>
class QVPldPageWith : public QVPldProgramPage {
public:
    using QVPldProgramPage::QVPldProgramPage;
    QVPldProgramBase* record() const override { return m_records.working(); }

protected:
    bool startNew(const QString& id, const QViApplication* templ) override { return m_records.startNew(id, templ); }
    bool startEdit(const QString& id) override { return m_records.startEdit(id); }
    void keepRecords() override { m_records.keep(); }
    void cancelRecords() override { m_records.cancel(); }

private:
    QVRunnerPageRecords<Record> m_records;
};
