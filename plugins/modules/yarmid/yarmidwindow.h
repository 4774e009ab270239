// The I/O configuration editor window of one application: a page per VORA device of the
// application's boards, loaded from and saved to the application's IOC file.
#pragma once

#include "iocfile.h"
#include "voltagewidget.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>

namespace Ui {
class YarmidForm;
}

class QPushButton;
#include "yarmidpi.h"

class YarmidForm : public QMainWindow {
    Q_OBJECT
public:
    explicit YarmidForm(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    ~YarmidForm() override;

    VoltageTabWidget* voltageTabWidget;
    QPushButton* saveButton;

public slots:
    virtual void slotSaveButtonClicked();
    virtual void slotCancelButtonClicked();

protected slots:
    virtual void languageChange();

private:
    Ui::YarmidForm* m_ui;
};

class YarmidWindow : public YarmidForm {
    Q_OBJECT
public:
    YarmidWindow(QWidget* parent, const QString& applicationId, const char* name = "Yarmid",
                 Qt::WindowFlags flags = Qt::Window);
    ~YarmidWindow() override;

    QString applicationId() const { return m_applicationId; }
    void setApplicationId(const QString& id) { m_applicationId = id; }
    void setPlugin(YarmidPI* plugin) { m_plugin = plugin; }
    const DeviceMap& deviceMap() const { return m_devices; }

    void updateCaption();
    void init();
    void load();
    // Shows the records on their pages and remembers them as the file holds them.
    void populate(const IOCFileContentList& records);
    // The records to write: each page's record in tab order, from what the page shows, and every
    // remembered record without a page where the file held it.
    bool collect(IOCFileContentList& records);
    void save();
    void setModified(bool modified);
    bool isModified() const { return m_modified; }
    void setSavedWithProject(bool saved) { m_savedWithProject = saved; }
    bool isSavedWithProject() const { return m_savedWithProject; }
    int buildDeviceMap();
    VoltageWidget* findDevicePage(const QString& board, const QString& device) const;
    bool changeBoardName(const QString& oldName, const QString& newName);
    bool changeDeviceName(const QString& board, const QString& oldName, const QString& newName);
    // Closes the window (and deletes it when alsoDelete); a modified window that was not saved with
    // the project first asks whether to save.
    bool close(bool alsoDelete);

public slots:
    void slotSaveButtonClicked() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void askSaveOnClose();
    void log(const QString& text, bool isError);
    void collectPage(VoltageWidget* page, IOCFileContent& record) const;
    // Remembers the records as the file holds them and what each page shows of its record now.
    void remember(const IOCFileContentList& records);

    // A page's record as the file held it (values that failed their check replaced by the
    // default) and as the page showed it then.
    struct Origin {
        IOCFileContent kept;
        IOCFileContent shown;
    };
    IOCFileContentList m_records;
    QMap<QString, Origin> m_origins; // by "board\ndevice"

    QString m_applicationId;
    DeviceMap m_devices;
    QPointer<YarmidPI> m_plugin;
    bool m_modified = false;
    bool m_savedWithProject = false;
};
