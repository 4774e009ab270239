// The file updater plug-in object: the "Update Models" action shows which model files that the
// plug-in modules copied into the project differ from their library sources or have lost them,
// copies the ticked sources over the project copies with their time stamps, and opens a
// file-compare program on a pair.
#pragma once

#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QTableWidgetItem>

#include <ctime>

class PreferencesDlg;
class QAction;
class QCheckBox;
class QTableWidget;
class SarvikPI;
namespace Ui {
class SarvikDlg;
}

// The plug-in's named interface: the number of changed or missing files of the last list.
class QV_INTERFACE QViSarvik : public QViUnknown {
public:
    static const char* iid() { return "QViSarvik"; }
    virtual int compareFiles() = 0;

protected:
    ~QViSarvik() = default;
};

// One entry of the file list: 0 unchanged, 1 changed, 4 source or applied file missing.
struct QvUpdaterFileItem {
    int fileType = 0;
    QString sourcePath;
    QString appliedPath;
    QString moduleName;
    int state = 0;
};

// The update dialog (designer form).
class SarvikDlg : public QDialog {
    Q_OBJECT
public:
    explicit SarvikDlg(QWidget* parent = nullptr);
    ~SarvikDlg() override;
    QTableWidget* table;
    QCheckBox* changedCheckBox;
    QCheckBox* missingCheckBox;
    QCheckBox* allCheckBox;

private:
    Ui::SarvikDlg* m_ui;
};

// The check item of column 0: the source path, unticked; a missing pair in red bold, a changed one
// on a light yellow background.
class TableCheckItem : public QTableWidgetItem {
public:
    TableCheckItem(QTableWidget* table, const QString& text, int state);
    int state() const { return m_state; }
    bool isOn() const { return checkState() == Qt::Checked; }
    void setOn(bool on) { setCheckState(on ? Qt::Checked : Qt::Unchecked); }

private:
    int m_state;
    QTableWidget* m_table;
};

// The tool tip of the table: both files of a row with their modification times.
class TableToolTip : public QObject {
public:
    TableToolTip(SarvikPI* plugin, QTableWidget* table);
    // The tip of a row ("" for a row without a source path).
    QString tipText(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SarvikPI* m_plugin;
    QTableWidget* m_table;
};

class SarvikPI : public QObject,
                 public QViActions,
                 public QViStartup,
                 public QViDatabasePersist,
                 public QViSettings,
                 public QViSarvik,
                 public QVPlugInObject {
    Q_OBJECT
public:
    SarvikPI();
    ~SarvikPI() override;

    QV_PLUGIN_UNKNOWN
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    QAction* action(const QString& id) override;
    QWidget* createWidget(const QString&) override { return nullptr; }

    void registerTypes() override {}
    // The action is on with a database unless the project was loaded for production.
    void selectionChanged() override;
    void startupIdle() override {}

    bool save(QDomElement&) override { return true; }
    bool load(QDomElement&) override { return true; }
    void persistOperation6(const QString&) override {}

    QViSettingsPage* settingsPage() override;
    bool saveSettings(QDomElement& parent) override;
    bool loadSettings(QDomElement& parent) override;

    // Recomputes the states of the file list; the number of changed or missing files.
    int compareFiles() override;
    // Asks every module for its file pairs; false (the old list kept) without QViVersion.
    bool collectFiles();

    // Copies source over target through a new file beside the target that carries the source's
    // access and modification times and replaces the target only when completely written. A target
    // without write permission bits is not replaced. Reports failures on the log page "Output".
    bool copyFile(const QString& source, const QString& target, bool removeFirst);
    // Creates the missing folders of path (its last part too when lastIsDirectory); true when the
    // last folder tried exists.
    static bool makePath(const QString& path, bool lastIsDirectory);
    // Removes a folder with everything in it (links are removed, never followed); true when
    // something remained.
    static bool removeTree(const QString& directory);
    // The last-write time of a file in whole seconds; false when the file does not exist.
    static bool fileTime(const QString& path, time_t& time);
    // Waits until a started tool has ended, keeping the host's events flowing meanwhile.
    static void waitForTool(QProcess& process);

    // For tests and the host program.
    SarvikDlg* dialog() const { return m_dialog; }
    PreferencesDlg* page() const { return m_page; }
    TableToolTip* toolTip() const { return m_toolTip; }
    const QList<QvUpdaterFileItem>& fileList() const { return m_files; }

public slots:
    void UpdateFiles();
    void contextMenu(int row, int col, const QPoint& pos);
    void slotOptionChangedToggled(bool ChangedChecked);
    void slotOptionMissingToggled(bool MissingChecked);
    void slotOptionAllToggled(bool AllChecked);
    void slotShowSarvik();
    void slotSelectAll();
    void slotSelectNone();
    void slotDiff();
    void LogMessage(int type, const QString& text);

private:
    SarvikDlg* m_dialog = nullptr;
    PreferencesDlg* m_page = nullptr;
    TableToolTip* m_toolTip = nullptr;
    QList<QvUpdaterFileItem> m_files;
    QAction* m_action = nullptr;
};
