// The model location manager: the list of folders in which the host looks for model files (the
// model library, the BSDL library and custom locations), kept in "ModelLocations.cfg" in the host's
// start-up folder and edited on a preferences page. Every apply marks the host's model index out of
// date ("ModelIndexUpToDate" = "no").
#pragma once

#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>

#include <QDialog>
#include <QList>
#include <QObject>

class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class PrendelPI;
namespace Ui {
class PreferencesForm;
}

// One location: type 1 model library, 2 BSDL library, 0 custom (added, not yet applied), 100 and up
// custom; the hash is carried through unchanged.
struct ModelLocationStruct {
    int type = 0;
    unsigned long hash = 0;
    QString location;
    bool operator==(const ModelLocationStruct&) const = default;
};

// A host path value ("ModelLibPath", "BsdlLibPath", "StartupPath"), cleaned, native separators;
// empty without the host.
QString hostPath(const char* key);

class Prendel : public QObject {
public:
    // "ModelLocations.cfg" in the start-up folder.
    static QString fileName();
    // Reads the file (libraries with the host's current paths, kept by their type even when the host
    // has none; custom types renumbered from 100); a missing or empty file gives the two libraries,
    // which are written at once. A file that cannot be read or parsed is first moved to its backup
    // name, with a message in the log.
    void load();
    // Writes the file through a new file that replaces it only when completely written.
    bool save() const;

    QList<ModelLocationStruct> locations;

private:
    // Moves the unreadable file to its backup name and says so; false (the file left where it is)
    // when it cannot be moved.
    static bool keepAside(const QString& name, const QString& why);
};

// The designer form of the page; its default handler only warns.
class PreferencesForm : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesForm(QWidget* parent = nullptr);
    ~PreferencesForm() override;

    QTreeWidget* locationList;
    QPushButton* addButton;
    QPushButton* removeButton;
    QPushButton* upButton;
    QPushButton* downButton;
    QPushButton* defaultButton;
    QPushButton* okButton;
    QPushButton* cancelButton;

public slots:
    virtual void on_defaultButton_clicked();

private:
    Ui::PreferencesForm* m_ui;
};

class PreferencesDialog : public PreferencesForm, public QViSettingsPage {
    Q_OBJECT
public:
    explicit PreferencesDialog(PrendelPI* owner, QWidget* parent = nullptr);

    // Reloads the file and shows one row per location (path, ID, Checksum, Description).
    void fillList();
    // Stores the rows (custom types renumbered from 100 over every row), writes the file and sets
    // "ModelIndexUpToDate" to "no".
    void applyList();
    // A location is writable when its folder has write permission bits and a new file can be made in it.
    static bool isWritable(const QString& folder);
    static QString description(int type, bool writable);

    void apply() override;
    void cancel() override { reject(); }
    QWidget* widget() override { return this; }
    QPixmap icon() override;
    QString title() override { return QStringLiteral("Model Locations"); }

public slots:
    void slotAddModelLocation();
    void slotRemoveModelLocation();
    void slotMoveUpModelLocation();
    void slotMoveDownModelLocation();
    void on_defaultButton_clicked() override;

private:
    void insertRow(const QString& path, int type, unsigned long hash, bool writable);
    void swapRows(int a, int b);
    PrendelPI* m_owner;
};

class PrendelPI : public QObject, public QViActions, public QViStartup, public QViSettings, public QVPlugInObject {
    Q_OBJECT
public:
    PrendelPI();
    ~PrendelPI() override;

    QV_PLUGIN_UNKNOWN
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    QAction* action(const QString& id) override;
    QWidget* createWidget(const QString&) override { return nullptr; }
    void registerTypes() override {}
    // The page's Remove, Up and Down buttons follow the selection.
    void selectionChanged() override;
    void startupIdle() override {}

    QViSettingsPage* settingsPage() override;
    bool saveSettings(QDomElement& element) override;
    bool loadSettings(QDomElement& element) override;

    Prendel* locations() const { return m_prendel; }
    PreferencesDialog* page() const { return m_page; }

public slots:
    void slotPrefSettings();
    void LogMessage(int type, const QString& text);

private:
    Prendel* m_prendel = nullptr;
    PreferencesDialog* m_page = nullptr;
    QAction* m_action = nullptr;
};
